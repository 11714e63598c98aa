// Number's rounding and text over the whole range its text carries, compared
// with a reading of the same values by Python's decimal module: seeded values
// from 1e-3 to 1e18, many of them on or beside a tie of their decimals.
#include "values/Number.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    double value;
    unsigned decimals;
    double threshold;
};

std::vector<Case> seededCases() {
    std::mt19937_64 random(20240305);
    const double thresholds[] = {0.5, 0.499999, 0.0, 0.25, 0.75, 1.0};
    // Fractions of a unit of the last decimal: ties, near ties and others.
    const double fractions[] = {0.5, 0.25, 0.75, 0.5000001, 0.4999999, 0.05, 0.95};
    std::vector<Case> cases;
    for (int i = 0; i < 5000; ++i) {
        const unsigned decimals = static_cast<unsigned>(random() % 9);
        const double magnitude =
            std::pow(10.0, std::uniform_real_distribution<double>(-3, 18)(random));
        double value = magnitude;
        if (random() % 3 != 0) {
            const double unit = std::pow(10.0, -static_cast<double>(decimals));
            value = (std::floor(magnitude / unit) + fractions[random() % 7]) * unit;
        }
        if (random() % 2 == 0) {
            value = -value;
        }
        cases.push_back({value, decimals, thresholds[random() % 6]});
    }
    return cases;
}

// For each "value decimals threshold" line (hexadecimal doubles), the text of
// GetStringValue (no flags) and Round, read as the rounding rule reads them:
// a = |value| x 10^decimals in doubles; its dropped fraction in whole steps of
// 1e-5 (from the products by 1e5 while they are exact, 9e10 and below;
// beyond, from |value| x 10^decimals taken exactly); one more when that exceeds the threshold's
// steps; a beyond 2^63 counts as 2147483647. The text is that integer / 10^decimals plus the carry
// of 1e-7, in exact decimals.
constexpr const char* kDecimalReading = R"PY(
import sys
from decimal import Decimal, getcontext
getcontext().prec = 80
for line in open(sys.argv[1]):
    v, d, t = line.split()
    v = float.fromhex(v); d = int(d); t = float.fromhex(t)
    sign = -1.0 if v < 0 else 1.0
    a = abs(v) * 10.0 ** d
    if not a < 2.0 ** 63:
        i = 2147483647
    else:
        if a < 2.0 ** 53 / 100000:
            i = int(a)
            dropped = int(a * 100000.0) - int(float(i) * 100000.0)
        else:
            exact = Decimal(abs(v)) * 10 ** d
            i = int(exact)
            dropped = int((exact - i) * 100000)
        if int(100000.0 * t) < dropped:
            i += 1
    exact = Decimal(i) / (Decimal(10) ** d) + (Decimal('1e-7') if d >= 7 else 0)
    text = ('-' if sign < 0 else '') + format(exact.quantize(Decimal(1).scaleb(-d)), 'f')
    rounded = (float(i) / 10.0 ** d + 1e-7) * sign
    print(text, rounded.hex())
)PY";

class NumberAgainstDecimal : public corvane::testing::FreshMachineTest {};

TEST_F(NumberAgainstDecimal, RoundsAndWritesAsExactDecimalsDo) {
    if (std::system("python3 -c 'import decimal' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    const std::vector<Case> cases = seededCases();
    const auto input = machineFolder() / "cases.txt";
    const auto script = machineFolder() / "reading.py";
    {
        std::ofstream out(input);
        char line[96];
        for (const Case& c : cases) {
            std::snprintf(line, sizeof line, "%a %u %a\n", c.value, c.decimals, c.threshold);
            out << line;
        }
        std::ofstream(script) << kDecimalReading;
    }
    const std::string command = "python3 '" + script.string() + "' '" + input.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    ASSERT_EQ(pclose(pipe), 0);

    std::istringstream lines(output);
    int mismatches = 0;
    for (const Case& c : cases) {
        std::string text;
        std::string roundedHex;
        ASSERT_TRUE(lines >> text >> roundedHex);
        const double rounded = std::strtod(roundedHex.c_str(), nullptr);
        const std::string ours = Number(c.value)
                                     .GetStringValue(c.decimals, c.threshold, false, false, false)
                                     .utf8Bytes();
        const double ourRound = Number::Round(c.value, c.decimals, c.threshold);
        if ((ours != text || ourRound != rounded) && ++mismatches <= 20) {
            char label[96];
            std::snprintf(label, sizeof label, "%.17g (%a), %u decimals, threshold %g", c.value,
                          c.value, c.decimals, c.threshold);
            ADD_FAILURE() << label << ": text " << ours << " against " << text << ", Round "
                          << ourRound << " against " << rounded;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
