/*
 * Finds messages by key in the active language, falling back to the English entries and finally to
 * the key itself. For counted messages, plural_category picks which form of the key to use, and
 * the chosen template then goes through format_message_into with the count added as an argument.
 * The remaining functions map language numbers to codes and adapt the decimal separator.
 */
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace orrin::ulvar::kit {

namespace {

// Indexed by the numeric value of Language, so the order has to follow that enum.
constexpr std::array<std::string_view, kLanguageCount> kCodes = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                                 "de", "fr",    "es",      "pt", "ru"};
constexpr std::string_view kMinusSign = "\u2212";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with at most one "." and at least one digit, then
// an optional exponent with an optional sign and digits.
bool is_decimal_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    bool dot = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            ++digits;
        } else if (s[i] == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == start) return false;
    }
    return i == s.size();
}

}  // namespace

std::string_view language_code(Language language) {
    const auto i = static_cast<std::size_t>(language);
    return i < kCodes.size() ? kCodes[i] : kCodes[0];
}

Language language_or_english(std::uint8_t language) {
    return language < kLanguageCount ? static_cast<Language>(language) : Language::English;
}

PluralCategory plural_category(Language language, std::uint64_t n) {
    switch (language) {
        case Language::ChineseSimplified:
        case Language::ChineseTraditional:
        case Language::Japanese:
        case Language::Korean: return PluralCategory::Other;
        case Language::French:
        case Language::Portuguese:
            // Zero counts as One here, unlike in Spanish or English. The test also keeps 0 out of
            // the next line, where 0 % 1000000 == 0 would make it Many.
            if (n <= 1) return PluralCategory::One;
            return n % 1000000 == 0 ? PluralCategory::Many : PluralCategory::Other;
        case Language::Spanish:
            if (n == 1) return PluralCategory::One;
            return n >= 2 && n % 1000000 == 0 ? PluralCategory::Many : PluralCategory::Other;
        case Language::Russian: {
            // The last two digits override the last one: 1 and 21 are One but 11 is Many; 2 and 24
            // are Few but 12 is Many; 5 and 20 are Many.
            const std::uint64_t m10 = n % 10;
            const std::uint64_t m100 = n % 100;
            if (m10 == 1 && m100 != 11) return PluralCategory::One;
            if (m10 >= 2 && m10 <= 4 && !(m100 >= 12 && m100 <= 14)) return PluralCategory::Few;
            return PluralCategory::Many;
        }
        default: return n == 1 ? PluralCategory::One : PluralCategory::Other;
    }
}

std::optional<std::string_view> Catalog::find_entry(std::span<const CatalogEntry> entries, std::string_view key) {
    for (const CatalogEntry& e : entries) {
        if (e.key == key) return e.text;
    }
    return std::nullopt;
}

const LanguageTable* Catalog::active_table() const {
    if (active == Language::English) return nullptr;
    for (const LanguageTable& t : languages) {
        if (t.language == active) return &t;
    }
    return nullptr;
}

// The result may be the key itself, so the key's characters have to outlive the returned view.
std::string_view Catalog::lookup(std::string_view key) const {
    if (const LanguageTable* t = active_table()) {
        if (const auto text = find_entry(t->entries, key)) return *text;
    }
    return find_entry(english, key).value_or(key);
}

void Catalog::lookup_count(std::string& out, const PluralKey& key, std::uint64_t count,
                           std::span<const MessageArg> args) const {
    // The English key follows the English rule, apart from the active language. For 0 in French,
    // the French table is searched with key.one, while the English fallback uses key.other.
    const std::string_view english_key = count == 1 && key.one ? *key.one : key.other;
    std::optional<std::string_view> by_category;
    switch (plural_category(active, count)) {
        case PluralCategory::One: by_category = key.one; break;
        case PluralCategory::Few: by_category = key.few; break;
        case PluralCategory::Many: by_category = key.many; break;
        case PluralCategory::Other: break;
    }
    // A form the key does not define falls back to key.other.
    const std::string_view active_key = by_category.value_or(key.other);
    std::optional<std::string_view> templ;
    if (const LanguageTable* t = active_table()) templ = find_entry(t->entries, active_key);
    if (!templ) templ = find_entry(english, english_key).value_or(english_key);

    std::array<char, 20> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), count);
    (void)ec;  // 20 digits hold every 64-bit count
    const MessageArg counted{"count", std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()))};
    // Up to three arguments fit beside the count in a fixed array, which avoids a heap allocation;
    // four or more use the vector.
    if (args.size() < 4) {
        // The count goes first, and the formatter takes the first match, so an argument also named
        // "count" cannot replace it.
        std::array<MessageArg, 4> few{counted};
        std::copy(args.begin(), args.end(), few.begin() + 1);
        catalog_format::format_message_into(out, *templ, std::span(few.data(), args.size() + 1));
        return;
    }
    std::vector<MessageArg> all;
    all.reserve(args.size() + 1);
    all.push_back(counted);
    all.insert(all.end(), args.begin(), args.end());
    catalog_format::format_message_into(out, *templ, all);
}

namespace catalog_language {

std::string localize_decimal(Language language, std::string text) {
    switch (language) {
        case Language::German:
        case Language::French:
        case Language::Spanish:
        case Language::Portuguese:
        case Language::Russian: break;
        default: return text;
    }
    // The position is taken in text, not in number, so it stays right after a leading minus sign
    // is cut from the view.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) return text;
    std::string_view number = text;
    if (number.starts_with(kMinusSign)) number.remove_prefix(kMinusSign.size());
    // Only a text that is one whole number changes: "3.5" becomes "3,5", while "1.2.3" and "1.5
    // MB" stay as they are.
    if (is_decimal_number(number)) text[dot] = ',';
    return text;
}

}  // namespace catalog_language
}  // namespace orrin::ulvar::kit
