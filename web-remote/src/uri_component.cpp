/*
 * Percent-encodes text for a URI component, handing the encoder its exempt punctuation.
 */
#include "web_remote/uri_component.hpp"

#include "core/percent_encoding.hpp"

namespace web_remote {

std::string encode_uri_component(std::string_view text) { return core::percent_encode(text, "-_.!~*'()"); }

}  // namespace web_remote
