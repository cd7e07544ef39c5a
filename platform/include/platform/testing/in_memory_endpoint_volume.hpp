#pragma once
// InMemoryEndpointVolume: the test double of the endpoint volume layer. Endpoints exist once given
// a level; failing ones refuse every call, the way an unreachable sound server does (none, false).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/endpoint_volume.hpp"

namespace platform {

class InMemoryEndpointVolume final : public EndpointVolume {
public:
    std::map<std::string, double, std::less<>> levels;
    std::set<std::string, std::less<>> failing;
    int calls = 0;

    std::optional<double> read_volume(std::string_view endpoint_id) override;
    bool set_volume(std::string_view endpoint_id, double level) override;
};

}  // namespace platform
