// Nanoseconds per conversion, over colours spread across every sector;
// a 36-line paste read; the nearest X colour name, over a sample spread
// across the whole cube.
#include <cstdint>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "colour/colour.h"

using namespace tintwell;

namespace {

constexpr int INPUTS = 4096;  // a power of two, for the index mask

RGB rgb_inputs[INPUTS];
HSV hsv_inputs[INPUTS];

void fill_inputs()
{
	std::uint32_t x = 2463534242u;  // xorshift32
	for (int i = 0; i < INPUTS; i++) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		unsigned short r = static_cast<unsigned short>(x);
		unsigned short g = static_cast<unsigned short>(x >> 16);
		unsigned short b = static_cast<unsigned short>(r ^ g ^ (x >> 8));
		// Every eighth input a grey, which takes the short path.
		if (i % 8 == 0)
			g = b = r;
		rgb_inputs[i] = {r, g, b};
		hsv_inputs[i] = rgb_to_hsv(rgb_inputs[i]);
	}
}

void BM_rgb_to_hsv(benchmark::State &state)
{
	fill_inputs();
	unsigned i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(rgb_to_hsv(rgb_inputs[i++ % INPUTS]));
}
BENCHMARK(BM_rgb_to_hsv);

void BM_hsv_to_rgb(benchmark::State &state)
{
	fill_inputs();
	unsigned i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(hsv_to_rgb(hsv_inputs[i++ % INPUTS]));
}
BENCHMARK(BM_hsv_to_rgb);

// One line of every form the library reads itself, 36 in all, as a
// palette copied from a web page or a theme file is pasted.
std::string paste_text()
{
	const char *forms[] = {"#3366cc", "  #357 ", "ff8000", "rgb(255, 128, 0)", "rgb(10 20 30 / 50%)",
	                       "rgba(1, 2, 3, 0.5)", "hsl(30, 100%, 50%)", "hsla(200deg 50% 40% / 1)",
	                       "255 128   0\tOrange", "12,34,56", "7/8/9", "#aaaabbbbcccc"};
	std::string text;
	for (int i = 0; i < 36; i++)
		text += std::string(forms[i % 12]) + "\r\n";
	return text;
}

void BM_paste_36_lines(benchmark::State &state)
{
	const std::string text = paste_text();
	tintwell::TextColour out[36];
	tintwell::ColourText read;
	for (auto _ : state) {
		bool ok = tintwell::read_colour_text(text.data(), text.size(), nullptr, out, 36, &read);
		benchmark::DoNotOptimize(ok);
		if (!ok || read.colours != 36)
			state.SkipWithError("the paste did not read");
	}
}
BENCHMARK(BM_paste_36_lines);

// The whole cube in a grid of every fifth level, 52^3 colours, the
// database's own among them.
void BM_nearest_name(benchmark::State &state)
{
	static RGB sample[52 * 52 * 52];
	int n = 0;
	for (int r = 0; r < 256; r += 5)
		for (int g = 0; g < 256; g += 5)
			for (int b = 0; b < 256; b += 5)
				sample[n++] = {(unsigned short) (r * 257), (unsigned short) (g * 257),
				               (unsigned short) (b * 257)};
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(tintwell::nearest_colour_name(sample[i]));
		i = i + 1 == n ? 0 : i + 1;
	}
}
BENCHMARK(BM_nearest_name);

}  // namespace
