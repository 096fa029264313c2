// Palette files (-palette FILE): read into the memory at the start after
// the colour arguments, written back at the endings, atomically, GIMP's
// header and names kept, never over a file someone else changed; a bad
// file starts nothing. And %N, the nearest X colour name, in the value
// and the report.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> files_in(const std::string &dir)
{
	std::vector<std::string> names;
	for (const auto &entry : std::filesystem::directory_iterator(dir))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

struct stat stat_of(const std::string &path)
{
	struct stat st{};
	stat(path.c_str(), &st);
	return st;
}

struct Palette : SessionTest<> {
	std::string dir;

	void SetUp() override
	{
		char pattern[] = "/tmp/tintwell-palette-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir = pattern;
		ASSERT_NE(open_session(s), nullptr);
	}
	void TearDown() override
	{
		SessionTest<>::TearDown();
		chmod(dir.c_str(), 0700);
		std::filesystem::remove_all(dir);
	}
	void start(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
	{
		ASSERT_TRUE(launch(s, args, env)) << s.editor.err;
	}
	void raise_red() { click_in(s, "redScroll", 0, 7, 120, 1); }
};

// A GIMP palette comes back with its header, its Columns: made 12, and
// each unchanged colour's name; the file is replaced whole, keeping its
// mode. An ending that has nothing new leaves it alone.
TEST_F(Palette, AGimpPaletteComesBackWithItsHeaderAndNames)
{
	std::string file = dir + "/mine.gpl";
	write_file(file, "GIMP Palette\r\nName: Mine\r\nColumns: 4\r\n# kept\r\n"
	                 "255 128   0\tOrange\r\n# a comment among the colours\r\n"
	                 "  0   0 128\tNavy blue\r\n");
	chmod(file.c_str(), 0640);
	ino_t before = stat_of(file).st_ino;
	start({"-palette", file, colour_argument(s.d, 0x0100, 0x0200, 0x0300)});
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 1), 0xff, 0x80, 0));
	click_in(s, "colorMemory", 2, 5, 5, 1);
	click_in(s, "blueScroll", 0, 7, 120, 1);
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#010203\n#ff8000\n#000081\n");
	EXPECT_EQ(s.editor.err, "");
	const std::string written = "GIMP Palette\nName: Mine\nColumns: 12\n# kept\n"
	                            "  1   2   3\n255 128   0\tOrange\n  0   0 129\n";
	EXPECT_EQ(read_file(file), written);
	struct stat after = stat_of(file);
	EXPECT_NE(after.st_ino, before);  // renamed over it, not written into it
	EXPECT_EQ(after.st_mode & 07777, 0640u);
	EXPECT_EQ(files_in(dir), std::vector<std::string>{"mine.gpl"});

	stop(s.editor);
	start({"-palette", file});
	EXPECT_EQ(value_text(s), "#010203");
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#010203\n#ff8000\n#000081\n");
	EXPECT_EQ(read_file(file), written);
	EXPECT_EQ(stat_of(file).st_ino, after.st_ino);
}

// One colour a line, in any form, comes back as #rrggbb lines; SIGTERM
// writes it back as Quit does.
TEST_F(Palette, APlainListIsWrittenBackAtSigterm)
{
	std::string file = dir + "/scheme.txt";
	write_file(file, "#102030\nrgb(64, 80, 96)\n\n  navy \n");
	start({"-palette", file});
	raise_red();
	harness::signal_child(s.editor, SIGTERM);
	EXPECT_EQ(wait_exit(s.editor), 128 + SIGTERM);
	EXPECT_EQ(s.editor.out, "#112030\n#405060\n#000080\n");
	EXPECT_EQ(read_file(file), "#112030\n#405060\n#000080\n");
	EXPECT_EQ(files_in(dir), std::vector<std::string>{"scheme.txt"});

	// a report that cannot be written does not keep the palette from it
	stop(s.editor);
	ASSERT_TRUE(launch(s, {"-palette", file}, {}, {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"}));
	raise_red();
	EXPECT_EQ(quit(s), 1);
	EXPECT_EQ(read_file(file), "#122030\n#405060\n#000080\n");
}

// As the desktop entry starts it: "~/" under $HOME, the folders made,
// and the next start opens with the colours of last time.
TEST_F(Palette, FromTheMenuTheColoursAreKept)
{
	const std::string spec = "~/.local/share/tintwell/palette.gpl";
	const std::vector<std::string> env = {"HOME=" + dir};
	start({"-palette", spec}, env);
	raise_red();
	EXPECT_EQ(quit(s), 0);
	std::string file = dir + "/.local/share/tintwell/palette.gpl";
	EXPECT_EQ(read_file(file), "GIMP Palette\nName: palette\nColumns: 12\n#\n  1   0   0\n");
	EXPECT_EQ(stat_of(dir + "/.local/share/tintwell").st_mode & 0777, 0700u);
	stop(s.editor);
	start({"-palette", spec}, env);
	EXPECT_EQ(value_text(s), "#010000");
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#010000\n");
}

// A file with a line that is no colour, or more colours than the memory
// has cells after the arguments, ends the start: status 1, one line with
// FILE and the line, no window, the file as it was.
TEST_F(Palette, ABadFileStartsNothing)
{
	std::string list;
	for (int i = 0; i < 37; i++) {
		char line[16];
		snprintf(line, sizeof line, "#%06x\n", i);
		list += line;
	}
	struct Case {
		const char *name;
		std::string text;
		std::vector<std::string> args;
		std::string why;
	} const cases[] = {
	    {"a bad line", "#102030\nbogus\n#405060\n", {}, "line 2: not a colour"},
	    {"a bad GIMP line", "GIMP Palette\nName: x\n# c\n1 2\n", {}, "line 4: not a colour"},
	    {"37 colours", list, {}, "line 37: more colours than the memory has cells"},
	    {"35 colours after two arguments", list, {"#010101", "#020202"},
	     "line 35: more colours than the memory has cells"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string file = dir + "/bad.gpl";
		write_file(file, c.text);
		struct stat before = stat_of(file);
		std::vector<std::string> args = {"-palette", file};
		args.insert(args.end(), c.args.begin(), c.args.end());
		Child editor = spawn_tintwell(s.server.display, args);
		EXPECT_EQ(wait_exit(editor), 1);
		EXPECT_EQ(editor.err, "Error: tintwell: palette \"" + file + "\", " + c.why + "\n");
		EXPECT_EQ(editor.out, "");
		EXPECT_EQ(read_file(file), c.text);
		EXPECT_EQ(stat_of(file).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
		stop(editor);
	}
	Child editor = spawn_tintwell(s.server.display, {"-palette", dir});
	EXPECT_EQ(wait_exit(editor), 1);
	EXPECT_EQ(editor.err, "Error: tintwell: palette \"" + dir + "\": not a regular file\n");
	stop(editor);
}

// A palette that cannot be written: the report still comes, one line
// says so, the status is 1, and the file stays as it was. Root writes
// any folder, so for root the folder is one of /proc's.
TEST_F(Palette, AnUnwritableFolderLosesNothingAndSaysSo)
{
	std::string file = dir + "/locked/p.gpl", old = "GIMP Palette\n255 0 0\tred\n";
	if (geteuid() == 0) {
		file = "/proc/self/tintwell-palette.gpl";
		old = "";
	} else {
		mkdir((dir + "/locked").c_str(), 0700);
		write_file(file, old);
		chmod((dir + "/locked").c_str(), 0555);
	}
	start({"-palette", file});
	raise_red();
	EXPECT_EQ(quit(s), 1);
	EXPECT_NE(s.editor.out, "");
	EXPECT_EQ(s.editor.err.rfind("tintwell: cannot write the palette \"" + file + "\": ", 0), 0u)
	    << s.editor.err;
	EXPECT_EQ(std::count(s.editor.err.begin(), s.editor.err.end(), '\n'), 1);
	if (!old.empty()) {
		EXPECT_EQ(read_file(file), old);
		EXPECT_EQ(files_in(dir + "/locked"), std::vector<std::string>{"p.gpl"});
	}
}

// Someone else wrote FILE while the editor ran (or made it, where there
// was none): both are kept, the editor's beside it, named on stderr.
TEST_F(Palette, AFileChangedBySomeoneElseIsKept)
{
	for (bool existed : {true, false}) {
		SCOPED_TRACE(existed ? "changed" : "made meanwhile");
		std::string file = dir + "/p.gpl";
		std::filesystem::remove(file);
		for (const std::string &f : files_in(dir))
			std::filesystem::remove(dir + "/" + f);
		if (existed)
			write_file(file, "GIMP Palette\n 16  32  48\tmine\n");
		start({"-palette", file});
		raise_red();
		const std::string theirs = "GIMP Palette\n  9   9   9\ttheirs\n";
		write_file(file + ".new", theirs);
		std::filesystem::rename(file + ".new", file);
		EXPECT_EQ(quit(s), 0);
		EXPECT_EQ(read_file(file), theirs);
		std::vector<std::string> names = files_in(dir);
		ASSERT_EQ(names.size(), 2u);
		std::string beside = names[0] == "p.gpl" ? names[1] : names[0];
		EXPECT_EQ(beside.rfind("p.tintwell-", 0), 0u);
		EXPECT_EQ(beside.substr(beside.size() - 4), ".gpl");
		EXPECT_EQ(s.editor.err, "tintwell: the palette \"" + file +
		                            "\" was changed since it was read; the editor's palette is "
		                            "written to \"" + dir + "/" + beside + "\"\n");
		EXPECT_EQ(read_file(dir + "/" + beside),
		          existed ? "GIMP Palette\nColumns: 12\n 17  32  48\n"
		                  : "GIMP Palette\nName: p\nColumns: 12\n#\n  1   0   0\n");
		stop(s.editor);
	}
}

// %N: an exact colour gives its own name, the first the database gives
// it; another the nearest; beside the int conversions, any number of
// times, live in the value.
TEST_F(Palette, NamesInTheFormat)
{
	start({"-format", "%N", "#ff0000", "navy", "#ffdead", "#000000", "#ffffff", "#bebebe",
	       "#7f7f7f", "#fe0101", "#000081", "#1f8ffe", "#f0f8fe"});
	EXPECT_EQ(value_text(s), "red");
	click_in(s, "colorMemory", 1, 5, 5, 1);
	EXPECT_EQ(value_text(s), "navy");
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "red\nnavy\nNavajoWhite\nblack\nwhite\ngray\ngray50\nred\nnavy\n"
	                        "DodgerBlue\nAliceBlue\n");
	EXPECT_EQ(s.editor.err, "");
	stop(s.editor);

	start({"-format", "%N=%d %N%%N%3d", "#ff8000"});
	EXPECT_EQ(value_text(s), "DarkOrange1=255 DarkOrange1%N128");
	stop(s.editor);
	start({"-format", "%5N", "#ff8000"});
	EXPECT_EQ(value_text(s), "#ff8000");
	EXPECT_EQ(quit(s), 0);
	EXPECT_NE(s.editor.err.find("format \"%5N\" is not a format"), std::string::npos);
}

}  // namespace
