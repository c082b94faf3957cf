// Filling the catalogue's texts: any key (a catalogue key, or any text, which
// then stands for itself), either language, and up to five named values.
// Without values the text comes back as it is; with values it comes back
// either unfilled or filled completely, never half.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/messages.h"

namespace {

using tidora::NamedValue;

[[noreturn]] void fail(const char* what, std::string_view text, const std::string& result) {
    std::fprintf(stderr, "catalogue: %s\n  text   [%.*s]\n  result [%s]\n", what,
                 static_cast<int>(text.size()), text.data(), result.c_str());
    std::abort();
}

std::string fill(std::string_view key, const std::vector<NamedValue>& v) {
    switch (v.size()) {
    case 0:
        return tidora::t(key);
    case 1:
        return tidora::t(key, {v[0]});
    case 2:
        return tidora::t(key, {v[0], v[1]});
    case 3:
        return tidora::t(key, {v[0], v[1], v[2]});
    case 4:
        return tidora::t(key, {v[0], v[1], v[2], v[3]});
    default:
        return tidora::t(key, {v[0], v[1], v[2], v[3], v[4]});
    }
}

// The text t starts from: the current table's, the German one's, or the key.
std::string_view text_of(std::string_view key) {
    const auto tables = tidora::STRINGS();
    for (const auto* table : {&tables[tidora::CURRENT_LANG() == "en" ? 1 : 0], &tables[0]}) {
        for (const tidora::MessageEntry& entry : table->entries) {
            if (entry.key == key)
                return entry.text;
        }
    }
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    tidora::set_language(provider.ConsumeBool() ? "en" : "de");

    static const char* const NAMES[] = {"size", "when", "label", "count", "path", "mode"};
    const auto entries = tidora::STRINGS()[0].entries;
    std::string key;
    if (provider.ConsumeBool())
        key = entries[provider.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1)].key;
    else
        key = provider.ConsumeRandomLengthString(64);

    // The names and texts live here; the values only point at them.
    std::vector<std::string> names;
    std::vector<std::string> texts;
    const int count = provider.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < count; ++i) {
        names.push_back(provider.ConsumeBool()
                            ? std::string(NAMES[provider.ConsumeIntegralInRange<int>(0, 5)])
                            : provider.ConsumeRandomLengthString(8));
        texts.push_back(provider.ConsumeRandomLengthString(32));
    }
    std::vector<NamedValue> values;
    bool braces_in_values = false;
    for (int i = 0; i < count; ++i) {
        if (provider.ConsumeBool()) {
            values.emplace_back(names[i], provider.ConsumeIntegral<std::int64_t>());
            continue;
        }
        values.emplace_back(names[i], texts[i]);
        braces_in_values = braces_in_values || texts[i].find_first_of("{}") != std::string::npos;
    }

    const std::string_view text = text_of(key);
    const std::string result = fill(key, values);
    if (values.empty() || text.find_first_of("{}") == std::string_view::npos) {
        if (result != text)
            fail("a text without placeholders to fill changed", text, result);
        return 0;
    }
    if (result != text && !braces_in_values && result.find_first_of("{}") != std::string::npos)
        fail("a text was filled only in part", text, result);
    return 0;
}
