/*
 * Pins down how manifest JSON is read, which text the manifest signature covers, and how release
 * notes become HTML. The tests call read_update_info, manifest_signing_text and release_notes_html
 * on literal text, without network or keys. Most work through tables whose failure output includes
 * the input, so a broken row can be found at once. Reading and verifying are separate: digests and
 * signatures here are placeholder text that the reader accepts.
 */
#include <gtest/gtest.h>

#include "api/update.hpp"

using namespace api;

namespace {

// Holds the six required fields and nothing else. A digest of "ab" passes, so the reader does not
// check its length.
constexpr const char* minimal =
    R"({"version_epoch":42,"version_display":"1.0","filename":"setup.exe","size":10,"sha256":"ab","signature":"c2ln"})";

// Missing notes become empty text, while a missing platform or manifest signature stays nullopt.
TEST(UpdateManifest, MinimalManifestReadsWithDefaults) {
    auto info = read_update_info(minimal);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->version_epoch, 42u);
    EXPECT_EQ(info->filename, "setup.exe");
    EXPECT_EQ(info->notes, "");
    EXPECT_EQ(info->platform, std::nullopt);
    EXPECT_EQ(info->manifest_signature, std::nullopt);
}

TEST(UpdateManifest, AcceptedForms) {
    struct Case {
        const char* body;
        std::optional<UpdatePlatform> platform;
        std::optional<std::string> manifest_signature;
    };
    // A platform may be null, a name, or an object with the name as its key and null as value.
    // Unknown fields are skipped even when nested. An array is read by position: epoch, display
    // version, file name, size, digest, signature, notes, platform, manifest signature; with six
    // items the last three take their defaults.
    const Case cases[] = {
        {R"({"platform":null,"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g"})",
         std::nullopt, std::nullopt},
        {R"({"platform":"saltera-windows","version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g","manifest_signature":null})",
         UpdatePlatform::SalteraWindows, std::nullopt},
        {R"({"platform":{"windows":null},"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g","manifest_signature":"m"})",
         UpdatePlatform::Windows, "m"},
        {R"( {"extra":{"list":[1,{"a":[]}]},"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g"} )",
         std::nullopt, std::nullopt},
        {R"([1,"v","f",1,"s","g","notes","macos","m"])", UpdatePlatform::Macos, "m"},
        {R"({"platform":"linux","version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g"})",
         UpdatePlatform::Linux, std::nullopt},
        {R"([1,"v","f",1,"s","g"])", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto info = read_update_info(c.body);
        ASSERT_TRUE(info) << c.body << ": " << info.error();
        EXPECT_EQ(info->platform, c.platform) << c.body;
        EXPECT_EQ(info->manifest_signature, c.manifest_signature) << c.body;
    }
}

TEST(UpdateManifest, RefusesWhatIsNotAManifest) {
    struct Case {
        const char* body;
        const char* error_contains;
    };
    // The second row lacks both size and signature, and the error names size. A size of 12.0 is
    // refused although it is a whole number, and notes may be absent but not null. Platform names
    // are case-sensitive. An array of five items misses the required signature.
    const Case cases[] = {
        {R"({"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g"})", "missing field `version_epoch`"},
        {R"({"version_epoch":1,"version_display":"v","filename":"f","sha256":"s"})", "missing field `size`"},
        {R"({"version_epoch":1,"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g"})",
         "duplicate field `version_epoch`"},
        {R"({"version_epoch":1,"version_display":"v","filename":"f","size":-1,"sha256":"s","signature":"g"})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"version_epoch":1,"version_display":"v","filename":"f","size":12.0,"sha256":"s","signature":"g"})",
         "invalid type: floating point"},
        {R"({"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g","platform":"Linux"})",
         "unknown variant `Linux`, expected one of `macos`, `windows`, `orrinlink-plugin-macos`, `orrinlink-plugin-windows`, "
         "`quenby-macos`, `quenby-windows`, `saltera-macos`, `saltera-windows`, `linux`"},
        {R"({"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g","notes":null})",
         "invalid type: null, expected a string"},
        {R"({"version_epoch":1,"version_display":"v","filename":"f","size":1,"sha256":"s","signature":"g"} x)", "parse error"},
        {R"([1,"v","f",1,"s"])", "invalid length 5"},
        {R"("text")", "invalid type: string \"text\", expected struct UpdateInfo"},
        {"", "parse error"},
    };
    for (const auto& c : cases) {
        auto info = read_update_info(c.body);
        ASSERT_FALSE(info) << c.body;
        EXPECT_NE(info.error().find(c.error_contains), std::string::npos) << c.body << "\n gave: " << info.error();
        // Every message must also say where in the text the reader stopped.
        EXPECT_NE(info.error().find("line"), std::string::npos) << info.error();
    }
}

// The signed text has a fixed field order and no spaces, since signer and verifier must arrive at
// the same bytes. Notes and the file signature stay outside it.
TEST(UpdateManifest, SigningText) {
    UpdateInfo info;
    info.platform = UpdatePlatform::Windows;
    info.version_epoch = 42;
    info.version_display = "1.0";
    info.filename = "setup.exe";
    info.size = 10;
    info.sha256 = "ab";
    info.notes = "not covered";
    info.signature = "not covered";
    EXPECT_EQ(manifest_signing_text(info),
              R"({"platform":"windows","version_epoch":42,"version_display":"1.0","filename":"setup.exe","size":10,"sha256":"ab"})");
    info.version_display = "1.0 \"beta\"/\\\b\t\n\f\r\x01 é";
    EXPECT_EQ(manifest_signing_text(info),
              "{\"platform\":\"windows\",\"version_epoch\":42,\"version_display\":\"1.0 \\\"beta\\\"/\\\\\\b\\t\\n\\f\\r\\u0001 é\","
              "\"filename\":\"setup.exe\",\"size\":10,\"sha256\":\"ab\"}");
    // Without a platform there is nothing to sign, so a manifest that omits it cannot pass
    // verification.
    info.platform.reset();
    EXPECT_EQ(manifest_signing_text(info), std::nullopt);
}

TEST(UpdateManifest, ReleaseNotesToHtml) {
    struct Case {
        const char* notes;
        const char* html;
    };
    // One to three hashes followed by a space and text make a heading; "#NoSpace", "#### Deep" and
    // a lone "# " stay paragraph text. Neighbouring lines join with a line break until a blank
    // line, heading or list item ends the paragraph. Lines are trimmed first, which also removes
    // the carriage return. Other Markdown is left as typed.
    const Case cases[] = {
        {"# Title\n\nFirst line\nsecond line\n- one\n- two\nLast", "<h1>Title</h1><p>First line<br>second line</p><ul><li>one</li><li>two</li></ul><p>Last</p>"},
        {"#NoSpace\n#### Deep", "<p>#NoSpace<br>#### Deep</p>"},
        {"   * trimmed item\r\n", "<ul><li>trimmed item</li></ul>"},
        {"a < b & \"c\" 'd'", "<p>a &lt; b &amp; &quot;c&quot; 'd'</p>"},
        {"", ""},
        {"- item\n## Next", "<ul><li>item</li></ul><h2>Next</h2>"},
        {"### Three\n# \ntext", "<h3>Three</h3><p>#<br>text</p>"},
        {"para\n- item", "<p>para</p><ul><li>item</li></ul>"},
        {"*bold* [link](x)", "<p>*bold* [link](x)</p>"},
    };
    for (const auto& c : cases) EXPECT_EQ(release_notes_html(c.notes), c.html) << c.notes;
    // The ampersands that the replacements bring in are not escaped again, and the single quote
    // stays as it is.
    EXPECT_EQ(html_escape("<&>\"'"), "&lt;&amp;&gt;&quot;'");
}

}  // namespace
