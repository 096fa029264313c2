// Nanoseconds per conversion, over colours spread across every sector.
#include <cstdint>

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

}  // namespace
