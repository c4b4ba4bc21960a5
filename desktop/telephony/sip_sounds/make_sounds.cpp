// Writes the phone's sounds into the Sounds folder beside the program at build time: the
// rings, the ring-back, the hang-up signal and the twelve key tones of the keypad, each an
// 8 kHz 16-bit mono WAV file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double f1, f2;  // Hz; 0 for none
    double seconds;
};

void Put(std::vector<char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool WriteWav(const std::filesystem::path& file, const std::vector<Tone>& tones) {
    std::vector<std::int16_t> samples;
    for (const Tone& t : tones) {
        const int n = static_cast<int>(t.seconds * kRate);
        for (int i = 0; i < n; ++i) {
            double s = 0;
            if (t.f1 > 0)
                s += std::sin(2 * kPi * t.f1 * i / kRate);
            if (t.f2 > 0)
                s += std::sin(2 * kPi * t.f2 * i / kRate);
            // A short fade at both ends keeps the tone free of clicks.
            const double edge = std::min({1.0, i / 80.0, (n - i) / 80.0});
            samples.push_back(static_cast<std::int16_t>(s * edge * 8000));
        }
    }
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // mono
    Put(out, kRate, 4);
    Put(out, kRate * 2, 4);  // bytes a second
    Put(out, 2, 2);          // block
    Put(out, 16, 2);         // bits
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, data, 4);
    for (std::int16_t s : samples) Put(out, static_cast<std::uint16_t>(s), 2);
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds <Sounds folder>\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir / "dtmf", ec);
    if (ec) {
        std::fprintf(stderr, "make_sounds: %s\n", ec.message().c_str());
        return 1;
    }
    bool ok = true;
    ok &= WriteWav(dir / "ringin.wav", {{425, 0, 1.0}, {0, 0, 2.0}});
    ok &= WriteWav(dir / "ringin2.wav", {{425, 0, 0.2}, {0, 0, 0.2}, {425, 0, 0.2}, {0, 0, 2.4}});
    ok &= WriteWav(dir / "RingOut.wav", {{425, 0, 1.0}, {0, 0, 4.0}});
    ok &= WriteWav(dir / "Disconnect.wav",
                   {{425, 0, 0.35}, {0, 0, 0.35}, {425, 0, 0.35}, {0, 0, 0.35}, {425, 0, 0.35}});
    // The keypad's tones: row and column frequencies; the star's file is named x.
    const char keys[] = "123456789x0#";
    const double rows[] = {697, 770, 852, 941};
    const double cols[] = {1209, 1336, 1477};
    const char layout[4][3] = {{'1', '2', '3'}, {'4', '5', '6'}, {'7', '8', '9'}, {'x', '0', '#'}};
    for (char k : std::string(keys)) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                if (layout[r][c] == k)
                    ok &= WriteWav(dir / "dtmf" / (std::string(1, k) + ".wav"), {{rows[r], cols[c], 0.15}});
    }
    if (!ok)
        std::fprintf(stderr, "make_sounds: could not write the sounds into %s\n", dir.string().c_str());
    return ok ? 0 : 1;
}
