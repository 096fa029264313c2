// Runs a fuzz target once over every file of the given directories, so
// the seed corpus checks each build without libFuzzer. A failed check
// aborts, which fails the test.
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size);

namespace {

bool replay_file(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (!f)
		return false;
	std::vector<unsigned char> bytes;
	int c;
	while ((c = fgetc(f)) != EOF)
		bytes.push_back((unsigned char) c);
	fclose(f);
	// libFuzzer never passes a null pointer, not even for an empty input
	static const unsigned char empty = 0;
	LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
	return true;
}

}  // namespace

int main(int argc, char **argv)
{
	int inputs = 0;
	for (int i = 1; i < argc; i++) {
		DIR *dir = opendir(argv[i]);
		if (!dir) {
			fprintf(stderr, "replay: no directory %s\n", argv[i]);
			return 1;
		}
		while (dirent *entry = readdir(dir))
			if (entry->d_name[0] != '.' && replay_file(std::string(argv[i]) + "/" + entry->d_name))
				inputs++;
		closedir(dir);
	}
	const char *name = strrchr(argv[0], '/');
	printf("robustness|fuzzing|seed corpus replayed through %s in the test build|%d inputs|"
	       "every property held|%s\n", name ? name + 1 : argv[0], inputs, inputs ? "pass" : "FAIL");
	return inputs > 0 ? 0 : 1;
}
