/*
 * Spells integers, rouble amounts and month names in Russian and picks noun forms by number.
 * PropisU cuts a value into scales from trillions down to thousands; Group words each part below
 * 1000 and hands back r, from which FormIndex picks the scale word's form. Count and PropisU call
 * each other when there are more than 999 trillions. Propis adds the sign, and AmountInWords joins
 * Propis, Group and FormIndex after rounding to kopecks. Word pieces carry their own trailing
 * blank, so they are joined without separators.
 */
#include "desktop/reports/propis.h"

#include <array>
#include <vector>

namespace dorvik::desktop::reports {
namespace {

constexpr std::array<const char*, 20> kUnitsM = {"",
                                                 "один ",
                                                 "два ",
                                                 "три ",
                                                 "четыре ",
                                                 "пять ",
                                                 "шесть ",
                                                 "семь ",
                                                 "восемь ",
                                                 "девять ",
                                                 "десять ",
                                                 "одиннадцать ",
                                                 "двенадцать ",
                                                 "тринадцать ",
                                                 "четырнадцать ",
                                                 "пятнадцать ",
                                                 "шестнадцать ",
                                                 "семнадцать ",
                                                 "восемнадцать ",
                                                 "девятнадцать "};
constexpr std::array<const char*, 10> kTens = {"",
                                               "",
                                               "двадцать ",
                                               "тридцать ",
                                               "сорок ",
                                               "пятьдесят ",
                                               "шестьдесят ",
                                               "семьдесят ",
                                               "восемьдесят ",
                                               "девяносто "};
constexpr std::array<const char*, 10> kHundreds = {"",           "сто ",      "двести ",   "триста ",
                                                   "четыреста ", "пятьсот ",  "шестьсот ", "семьсот ",
                                                   "восемьсот ", "девятьсот "};

struct Scale {
    std::uint64_t value;
    bool feminine;
    std::array<const char*, 3> forms;
};
// The order must run from the largest scale down, because PropisU takes each scale's count off the
// remainder before it tries the next. Thousands are feminine: "одна тысяча", but "один миллион".
const std::array<Scale, 4> kScales = {{
    {1'000'000'000'000LL, false, {"триллион ", "триллиона ", "триллионов "}},
    {1'000'000'000LL, false, {"миллиард ", "миллиарда ", "миллиардов "}},
    {1'000'000LL, false, {"миллион ", "миллиона ", "миллионов "}},
    {1'000LL, true, {"тысяча ", "тысячи ", "тысяч "}},
}};

// A group of three digits; r is left at the number that chooses the next scale word's form.
std::string Group(int value, bool feminine, int& r) {
    // value must be 0 to 999, or the table index runs past its end. 342 gives "триста ", then r =
    // 42 gives "сорок " and leaves r = 2 for "два " or "две ". 0 gives an empty string and r = 0.
    std::string s = kHundreds[value / 100];
    r = value % 100;
    // 10 to 19 are single words in kUnitsM, so r stays whole there; 11 must not shrink to 1, which
    // would choose the form for one.
    if (r > 19) {
        s += kTens[r / 10];
        r %= 10;
    }
    if (r == 1)
        s += feminine ? "одна " : "один ";
    else if (r == 2)
        s += feminine ? "две " : "два ";
    else
        s += kUnitsM[r];
    return s;
}

// Takes the r that Group leaves, 0 to 19, not a full number: 1 gives 0, 2 to 4 give 1, and 0 or 5
// to 19 give 2.
int FormIndex(int r) {
    return r == 1 ? 0 : (r >= 2 && r <= 4) ? 1 : 2;
}

std::string PropisU(std::uint64_t value);

// A count of any size in words, for the top scale whose count passes 999.
std::string Count(std::uint64_t count, bool feminine, int& r) {
    if (count < 1000)
        return Group(static_cast<int>(count), feminine, r);
    // 1234 trillions become PropisU(1000), "одна тысяча ", followed by Group(234). The recursion
    // stops after one level, since a 64-bit value holds fewer than 19 million trillions and the
    // inner counts stay below 1000.
    std::string head = PropisU(count / 1000 * 1000);
    if (count % 1000 == 0) {
        // A count of round thousands takes the third form, as in "одна тысяча триллионов"; r must
        // be set here because Group does not run.
        r = 0;
        return head;
    }
    return head + Group(static_cast<int>(count % 1000), feminine, r);
}

// Keeps empty parts, so positions still match the form numbers: "a;;c" gives three entries, and an
// empty text gives one empty entry.
std::vector<std::string> SplitForms(const std::string& forms) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        auto p = forms.find(';', start);
        out.push_back(forms.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    return out;
}

std::string PropisU(std::uint64_t value) {
    // Zero needs its own answer, as Group(0) is empty; unlike the other results this word has no
    // trailing blank.
    if (value == 0)
        return "ноль";
    std::string s;
    std::uint64_t rest = value;
    for (const Scale& sc : kScales) {
        // A scale with no count is left out entirely: 1 000 567 goes from "один миллион " straight
        // to "пятьсот шестьдесят семь ".
        if (rest < sc.value)
            continue;
        const std::uint64_t count = rest / sc.value;
        int r = 0;
        s += Count(count, sc.feminine, r);
        s += sc.forms[FormIndex(r)];
        rest -= count * sc.value;
    }
    int r = 0;
    s += Group(static_cast<int>(rest), false, r);
    return s;
}

}  // namespace

std::string Propis(std::int64_t value) {
    // The lowest 64-bit value has no positive counterpart, so one is added before negating and
    // again after the cast to unsigned: -5 becomes -4, 4, then 5.
    if (value < 0)
        return "минус " + PropisU(static_cast<std::uint64_t>(-(value + 1)) + 1);
    return PropisU(static_cast<std::uint64_t>(value));
}

std::string NounForm(std::int64_t n, const std::string& forms) {
    const std::vector<std::string> f = SplitForms(forms);
    if (n < 0)
        n = -n;
    // The last two digits are tested before the last one: 111 has h = 11 and takes the third form,
    // though d = 1; 21 takes the first and 22 the second.
    const std::int64_t h = n % 100, d = n % 10;
    std::size_t i;
    if (h >= 11 && h <= 19)
        i = 2;
    else if (d == 1)
        i = 0;
    else if (d == 0 || d >= 5)
        i = 2;
    else
        i = 1;
    return i < f.size() ? f[i] : std::string();
}

std::string AmountInWords(db::Currency amount) {
    std::int64_t units = amount.units;
    std::string sign;
    if (units < 0) {
        sign = "минус ";
        units = -units;
    }
    std::int64_t whole = units / 10000;
    const std::int64_t frac = units % 10000;  // ten-thousandths of a rouble
    std::int64_t k = frac / 100;
    const std::int64_t rem = frac % 100;
    // Half goes to the even kopeck: 12.3450 has k = 34 and rem = 50 and stays 34, while 12.3550
    // goes from 35 to 36. The sign is already off, so negative amounts round alike.
    if (rem > 50 || (rem == 50 && k % 2 == 1))
        ++k;
    // 99.9950 rounds to k = 100, which becomes 100 roubles and 00 kopecks. This must come before
    // whole is put into words.
    if (k == 100) {
        k = 0;
        ++whole;
    }
    std::string s = sign;
    // Below one rouble the rouble part is left out: 0.56 gives "56 копеек".
    if (whole != 0) {
        int r = 0;
        // Everything above the units group, with its scale words; the units group then
        // takes the rouble's form.
        if (whole >= 1000) {
            s += Propis(whole / 1000 * 1000);
        }
        const int b = static_cast<int>(whole % 1000);
        // For 2000 the group is 0: it adds no words and leaves r = 0, giving "две тысячи рублей ".
        s += Group(b, false, r);
        // Teens keep r above 9, which takes the third form like 0 and 5 to 9.
        static const std::array<const char*, 3> kRub = {"рубль ", "рубля ", "рублей "};
        s += kRub[FormIndex(r)];
    }
    if (k == 0)
        return s + "00 копеек";
    // Kopecks stay in digits, two of them: 5 is written "05".
    s += (k < 10 ? "0" : "") + std::to_string(k) + " ";
    const std::int64_t d = k % 10;
    if (d == 1 && k != 11)
        s += "копейка";
    else if (d >= 2 && d <= 4 && (k < 5 || k > 14))
        s += "копейки";
    else
        s += "копеек";
    return s;
}

std::string MonthNameRU(int month) {
    static const std::array<const char*, 12> kMonths = {"январь",   "Февраль", "март",   "апрель",
                                                        "май",      "июнь",    "июль",   "август",
                                                        "сентябрь", "октябрь", "ноябрь", "декабрь"};
    return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string();
}

}  // namespace dorvik::desktop::reports
