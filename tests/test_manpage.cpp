// The manual page against the program's own tables: its options,
// application resources, actions and default translations must be the
// ones the program has, so that the page cannot drift from the code.
// Needs no X server.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/StringDefs.h>

#include "app/tintwell.h"

namespace {

using Lines = std::vector<std::string>;

// A file that cannot be opened gives no lines and no error here. It shows up later as empty
// sections and at the check for an empty page in HasTheSectionsOfAnXClient.
Lines read_page()
{
	std::ifstream in(TINTWELL_MANPAGE);
	Lines lines;
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// The page is read once, on the first call. Later calls hand out the same vector, so references to
// its lines stay good for the whole run.
const Lines &page()
{
	static const Lines lines = read_page();
	return lines;
}

// The lines of one .SH section, without its heading.
Lines section(const std::string &name)
{
	Lines out;
	bool inside = false;
	for (const std::string &line : page()) {
		// rfind with position 0 is a prefix test. Each heading both closes the section before it
		// and may open the wanted one, so two sections of the same name would come back joined.
		if (line.rfind(".SH", 0) == 0) {
			std::string heading = line.size() > 4 ? line.substr(4) : "";
			// Headings of several words are quoted on the page: .SH "EXIT STATUS" must compare
			// equal to EXIT STATUS.
			if (heading.size() >= 2 && heading.front() == '"' && heading.back() == '"')
				heading = heading.substr(1, heading.size() - 2);
			inside = heading == name;
			continue;
		}
		if (inside)
			out.push_back(line);
	}
	return out;
}

// The text a roff line prints: escapes resolved, font changes dropped.
std::string unroff(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		// A backslash that ends the string has nothing to escape and is kept as it is.
		if (s[i] != '\\' || i + 1 == s.size()) {
			out += s[i];
			continue;
		}
		char c = s[++i];
		switch (c) {
		case '-': out += '-'; break;
		case 'e': case '\\': out += '\\'; break;
		case '&': case '%': case '|': break;
		case ' ': out += ' '; break;
		// Steps over the font's one letter, so that \fBname\fP comes out as name.
		case 'f': i++; break;  // \fB, \fI, \fR, \fP
		// A two-letter character name follows. After i += 2 the index is on its last letter, and
		// the loop's own step moves past it. Names other than aq and dq become "?", so that they
		// fail a comparison and do not vanish.
		case '(': {
			std::string name = s.substr(i + 1, 2);
			i += 2;
			if (name == "aq") out += '\'';
			else if (name == "dq") out += '"';
			else out += "?";
			break;
		}
		// An escape not handled above keeps its backslash, which makes it visible in a failed
		// comparison.
		default: out += '\\'; out += c;
		}
	}
	return out;
}

// The arguments of a macro line such as .BI "\-text " string, printed
// text each, double quotes grouping.
Lines macro_arguments(const std::string &line)
{
	Lines args;
	// Everything up to the first space is taken as the macro's name and dropped; a line without a
	// space has no arguments. For .BI "\-text " string the result is "-text " and "string", the
	// space inside the quotes kept.
	size_t i = line.find(' ');
	while (i != std::string::npos && i < line.size()) {
		while (i < line.size() && line[i] == ' ')
			i++;
		if (i >= line.size())
			break;
		std::string arg;
		if (line[i] == '"') {
			size_t end = line.find('"', i + 1);
			// Without a closing quote, end is npos: substr then stops at the end of the line, and
			// i = npos ends the loop.
			arg = line.substr(i + 1, end - i - 1);
			i = end == std::string::npos ? end : end + 1;
		} else {
			size_t end = line.find(' ', i);
			arg = line.substr(i, end - i);
			i = end;
		}
		// Escapes are resolved only after the split, so a \(dq inside an argument prints a quote
		// but never groups.
		args.push_back(unroff(arg));
	}
	return args;
}

struct Item {
	std::string tag;  // the tag line as it stands
	Lines body;
};

// The .TP items of a section.
std::vector<Item> items(const Lines &lines)
{
	std::vector<Item> out;
	for (size_t i = 0; i < lines.size(); i++) {
		if (lines[i] != ".TP" || i + 1 >= lines.size())
			continue;
		// The line after .TP is the tag, whatever it holds, and i moves onto it. The body is
		// gathered with j alone; the outer loop then walks over those lines again, which adds
		// nothing since none of them is .TP.
		Item item{lines[++i], {}};
		for (size_t j = i + 1; j < lines.size(); j++) {
			const std::string &l = lines[j];
			if (l == ".TP" || l == ".PP" || l.rfind(".SH", 0) == 0 || l.rfind(".SS", 0) == 0)
				break;
			item.body.push_back(l);
		}
		out.push_back(item);
	}
	return out;
}

std::string printed(const Lines &lines)
{
	std::string text;
	for (const std::string &l : lines) {
		std::string t = l;
		// A macro line loses its macro name and has its arguments joined without a space, as .BI
		// and .BR set them. Other lines only have their escapes resolved. The newline after each
		// line keeps words of neighbouring lines apart.
		if (!t.empty() && t[0] == '.') {
			Lines args = macro_arguments(t);
			t.clear();
			for (const std::string &a : args)
				t += a;
		} else {
			t = unroff(t);
		}
		text += t + "\n";
	}
	return text;
}

bool is_word_char(char c)
{
	// isalnum is undefined for negative values, which a plain char can have for bytes above 127,
	// hence the cast. The underscore counts so that lock_toggle is one word.
	return isalnum((unsigned char) c) || c == '_';
}

// The runs of letters, digits and underscores in text.
Lines words(const std::string &text)
{
	Lines out;
	std::string w;
	// The space added at the end flushes a word that runs to the end of the text.
	for (char c : text + " ") {
		if (is_word_char(c)) {
			w += c;
		} else if (!w.empty()) {
			out.push_back(w);
			w.clear();
		}
	}
	return out;
}

bool has_word(const std::string &text, const std::string &word)
{
	// Compares whole words, so "text" is not found in "context".
	for (const std::string &w : words(text))
		if (w == word)
			return true;
	return false;
}

// Whitespace carries no meaning between the entries of a translation
// table nor between its actions.
std::string normal_translations(const std::string &value)
{
	std::string out, entry;
	// Ends one entry: runs of whitespace shrink to single spaces, and entries are joined with " |
	// ". An empty entry at the start leaves no trace, but one after a final separator leaves a
	// trailing " | ", so that difference still counts.
	auto flush = [&] {
		std::istringstream words(entry);
		std::string w, joined;
		while (words >> w)
			joined += (joined.empty() ? "" : " ") + w;
		out += (out.empty() ? "" : " | ") + joined;
		entry.clear();
	};
	for (size_t i = 0; i < value.size(); i++) {
		// The separator is the two characters backslash and n, as a resource file writes it, not a
		// newline character. "a:  f()\n  b: g()" becomes "a: f() | b: g()".
		if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
			flush();
			i++;
		} else {
			entry += value[i];
		}
	}
	flush();
	return out;
}

// "key: value" as a resource file line has it.
std::pair<std::string, std::string> split_resource(const std::string &line)
{
	// Only the first colon splits, since the value of a translation table has colons of its own.
	size_t colon = line.find(':');
	std::string key = line.substr(0, colon);
	while (!key.empty() && isspace((unsigned char) key.back()))
		key.pop_back();
	size_t start = line.find_first_not_of(" \t", colon + 1);
	return {key, start == std::string::npos ? "" : line.substr(start)};
}

bool ends_with(const std::string &s, const std::string &tail)
{
	// The length is tested first, so that the subtraction cannot wrap below zero.
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Translation tables: a widget's own, and the accelerators it lends.
bool is_table(const std::string &key)
{
	// The dot is part of the match: a key such as "*translations", bound by an asterisk, is not
	// counted as a table.
	return ends_with(key, ".translations") || ends_with(key, ".accelerators");
}

std::map<std::string, std::string> fallback_translations()
{
	std::map<std::string, std::string> out;
	for (int i = 0; i < tintwell::fallback_count; i++) {
		auto [key, value] = split_resource(tintwell::fallback_resources[i]);
		if (is_table(key))
			out[key] = normal_translations(value);
	}
	return out;
}

// The action calls of the fallback tables: name and parameter text.
std::vector<std::pair<std::string, std::string>> fallback_action_calls()
{
	// A list and not a map, because one action may be bound several times with different
	// parameters, and each call is to be checked.
	std::vector<std::pair<std::string, std::string>> calls;
	for (int i = 0; i < tintwell::fallback_count; i++) {
		auto [key, value] = split_resource(tintwell::fallback_resources[i]);
		if (!is_table(key))
			continue;
		// name(params): the name runs back from the parenthesis
		for (size_t open = value.find('('); open != std::string::npos;
		     open = value.find('(', open + 1)) {
			// Walks back over word characters from the parenthesis. In "<Btn1Down>:
			// lock_toggle(red)" it stops at the space, which gives the pair "lock_toggle" and
			// "red".
			size_t start = open;
			while (start > 0 && is_word_char(value[start - 1]))
				start--;
			size_t close = value.find(')', open);
			calls.emplace_back(value.substr(start, open - start),
			                   value.substr(open + 1, close - open - 1));
		}
	}
	return calls;
}

bool is_toolkit_option(const std::string &name)
{
	for (int i = 0; i < tintwell::toolkit_option_count; i++)
		if (name == tintwell::toolkit_options[i].option)
			return true;
	return false;
}

TEST(Manpage, HasTheSectionsOfAnXClient)
{
	for (const char *name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "RESOURCES",
	                         "WIDGET HIERARCHY", "ACTIONS", "DEFAULT TRANSLATIONS",
	                         "THE COLOUR REPORT", "EXAMPLES", "ENVIRONMENT", "EXIT STATUS",
	                         "DIAGNOSTICS", "SEE ALSO"})
		EXPECT_FALSE(section(name).empty()) << name;
	// Fatal, because the next check indexes the first line.
	ASSERT_FALSE(page().empty());
	EXPECT_NE(page()[0].find("\"tintwell " TINTWELL_VERSION "\""), std::string::npos)
		<< page()[0];
}

TEST(Manpage, SynopsisShowsTheProgramsOwnOptions)
{
	std::string synopsis;
	for (const std::string &l : section("SYNOPSIS")) {
		if (l == ".PP")
			break;  // the launcher's synopsis follows
		synopsis += l + "\n";
	}
	std::set<std::string> shown;
	// an option is a word after "\-" that stands alone, as in "[ \-silent ]"
	for (size_t at = synopsis.find("\\-"); at != std::string::npos;
	     at = synopsis.find("\\-", at + 2)) {
		// A "\-" inside a word is a hyphen and not an option, so it must follow whitespace or an
		// opening bracket, or begin the text.
		if (at > 0 && !isspace((unsigned char) synopsis[at - 1]) && synopsis[at - 1] != '[')
			continue;
		size_t end = at + 2;
		while (end < synopsis.size() && isalpha((unsigned char) synopsis[end]))
			end++;
		shown.insert("-" + synopsis.substr(at + 2, end - at - 2));
	}
	std::set<std::string> own;
	for (int i = 0; i < tintwell::option_count; i++)
		own.insert(tintwell::option_table[i].option);
	// Comparing sets catches both an option left out and one too many; showing an option twice
	// does no harm.
	EXPECT_EQ(shown, own);
}

TEST(Manpage, OptionsAreTheOptionTableAndTheToolkits)
{
	// Entries are erased as they are accounted for. What remains after the option table, -help and
	// -version must be the toolkit's.
	std::map<std::string, Item> documented;
	for (const Item &item : items(section("OPTIONS"))) {
		Lines args = macro_arguments(item.tag);
		if (item.tag[0] != '.' || args.empty())
			continue;
		std::string name = args[0];
		// A tag such as .BI "\-text " string carries the gap in its first argument, which must go
		// before the name is looked up.
		while (!name.empty() && name.back() == ' ')
			name.pop_back();
		if (name[0] != '-' && name[0] != '+')
			continue;
		EXPECT_TRUE(documented.emplace(name, item).second) << name << " twice";
	}
	for (int i = 0; i < tintwell::option_count; i++) {
		const XrmOptionDescRec &o = tintwell::option_table[i];
		auto it = documented.find(o.option);
		ASSERT_NE(it, documented.end()) << o.option << " is not documented";
		const Item &item = it->second;
		// A second argument on the tag line is the placeholder for the option's value. It must be
		// there exactly when the table says the value is the next word of the command line.
		bool shows_argument = macro_arguments(item.tag).size() > 1;
		EXPECT_EQ(shows_argument, o.argKind == XrmoptionSepArg) << item.tag;
		// Drops the binding character in front, so "*loupeSize" is looked for as "loupeSize".
		std::string resource = std::string(o.specifier).substr(1);
		EXPECT_TRUE(has_word(printed(item.body), resource))
			<< o.option << " does not name the resource " << resource;
		// This must stay last in the loop body: item refers into the erased entry.
		documented.erase(it);
	}
	// read before the toolkit sees the command line
	EXPECT_EQ(documented.erase("-help"), 1u) << "-help is not documented";
	EXPECT_EQ(documented.erase("-version"), 1u) << "-version is not documented";
	for (const auto &[name, item] : documented)
		EXPECT_TRUE(is_toolkit_option(name)) << name << " is no option of the program";
}

TEST(Manpage, ApplicationResourcesMatchTheResourceTable)
{
	// \fBname\fP (class \fBClass\fP, type Type, default \fBvalue\fP)
	std::map<std::string, std::vector<std::string>> documented;
	for (const Item &item : items(section("RESOURCES"))) {
		const std::string &t = item.tag;
		size_t class_at = t.find(" (class ");
		size_t type_at = t.find(", type ");
		size_t default_at = t.find(", default ");
		// Every tag in the section must have this form. The offsets below rely on it: 8, 7 and 10
		// are the lengths of the three markers, and 11 also takes off the closing parenthesis.
		ASSERT_TRUE(class_at != std::string::npos && type_at != std::string::npos &&
		            default_at != std::string::npos && t.back() == ')')
			<< t;
		std::string name = unroff(t.substr(0, class_at));
		std::string cls = unroff(t.substr(class_at + 8, type_at - class_at - 8));
		std::string type = unroff(t.substr(type_at + 7, default_at - type_at - 7));
		std::string value = unroff(t.substr(default_at + 10, t.size() - default_at - 11));
		documented[name] = {cls, type, value};
	}
	// With equal counts, finding each table name below also shows that the page has no extra
	// resource.
	ASSERT_EQ((int) documented.size(), tintwell::resource_count);
	for (int i = 0; i < tintwell::resource_count; i++) {
		const XtResource &r = tintwell::resource_table[i];
		ASSERT_TRUE(documented.count(r.resource_name)) << r.resource_name;
		const std::vector<std::string> &d = documented[r.resource_name];
		EXPECT_EQ(d[0], r.resource_class) << r.resource_name;
		EXPECT_EQ(d[1], r.resource_type) << r.resource_name;
		// With XtRImmediate, default_addr holds the value itself and not a pointer to it; the
		// conversions below depend on that.
		ASSERT_STREQ(r.default_type, XtRImmediate) << r.resource_name;
		std::string expected;
		// Boolean comes first because its zero means False. For other types a zero address reads
		// "none", so an Int default of 0 is expected as "none", while 120 is expected as "120" and
		// a string in double quotes.
		if (std::string(r.resource_type) == XtRBoolean)
			expected = r.default_addr ? "True" : "False";
		else if (std::string(r.resource_type) == XtRInt && r.default_addr)
			expected = std::to_string(reinterpret_cast<intptr_t>(r.default_addr));
		else if (r.default_addr)
			expected = std::string("\"") + (const char *) r.default_addr + "\"";
		else
			expected = "none";
		EXPECT_EQ(d[2], expected) << r.resource_name;
	}
}

// The tags of the ACTIONS section, as printed: "lock_toggle(component)".
std::set<std::string> action_forms()
{
	std::set<std::string> forms;
	for (const Item &item : items(section("ACTIONS"))) {
		std::string tag;
		for (const std::string &a : macro_arguments(item.tag))
			tag += a;
		std::istringstream parts(tag);
		// One tag may list several forms separated by commas; each becomes an entry of its own,
		// without its leading spaces.
		for (std::string form; std::getline(parts, form, ',');) {
			size_t start = form.find_first_not_of(' ');
			forms.insert(form.substr(start));
		}
	}
	return forms;
}

TEST(Manpage, ActionsMatchTheActionTable)
{
	std::set<std::string> names;
	for (const std::string &form : action_forms())
		names.insert(form.substr(0, form.find('(')));
	std::set<std::string> registered;
	for (int i = 0; i < tintwell::action_count; i++)
		registered.insert(tintwell::action_table[i].string);
	EXPECT_EQ(names, registered);
	// Pins the number of distinct actions, so adding or removing one means changing this number
	// too.
	EXPECT_EQ(registered.size(), 15u);
}

TEST(Manpage, ActionsShowTheParametersTheTranslationsUse)
{
	std::set<std::string> registered;
	for (int i = 0; i < tintwell::action_count; i++)
		registered.insert(tintwell::action_table[i].string);
	std::set<std::string> forms = action_forms();
	for (const auto &[name, params] : fallback_action_calls()) {
		if (!registered.count(name))
			continue;  // the Scrollbar's own
		// The page writes the three channel names as one placeholder: a bound lock_toggle(red) is
		// looked up as lock_toggle(component). Other parameters must match letter for letter.
		// Forms documented but not bound pass this test.
		std::string shown = params == "red" || params == "green" || params == "blue"
			? "component" : params;
		EXPECT_TRUE(forms.count(name + "(" + shown + ")"))
			<< name << "(" << params << ") is bound but not documented";
	}
}

TEST(Manpage, DefaultTranslationsAreTheFallbackLines)
{
	Lines block;
	bool inside = false;
	for (const std::string &l : section("DEFAULT TRANSLATIONS")) {
		if (l == ".EX")
			inside = true;
		else if (l == ".EE")
			inside = false;
		else if (inside)
			block.push_back(unroff(l));
	}
	// resource file lines: a backslash at the end continues the line
	std::map<std::string, std::string> shown;
	std::string logical;
	for (const std::string &l : block) {
		// This works on text already passed through unroff, where the page's \e has become a plain
		// backslash. Only that last backslash goes, so a line ending in "\n\" still leaves its
		// "\n" separator.
		if (!l.empty() && l.back() == '\\') {
			logical += l.substr(0, l.size() - 1);
			continue;
		}
		logical += l;
		if (logical.find_first_not_of(" \t") != std::string::npos) {
			auto [key, value] = split_resource(logical);
			EXPECT_TRUE(shown.emplace(key, normal_translations(value)).second) << key;
		}
		logical.clear();
	}
	std::map<std::string, std::string> fallback = fallback_translations();
	// Pins the number of tables, so that a fallback table added or lost has to be acknowledged
	// here.
	EXPECT_EQ(fallback.size(), 15u);
	for (const auto &[key, value] : fallback) {
		ASSERT_TRUE(shown.count(key)) << key << " is not shown";
		EXPECT_EQ(shown[key], value) << key;
	}
	// The other direction: a table on the page that the program does not have fails as well.
	for (const auto &[key, value] : shown)
		EXPECT_TRUE(fallback.count(key)) << key << " is no fallback line";
}

TEST(Manpage, HierarchyNamesEveryWidgetTheResourcesName)
{
	// the indented tree, not the prose around it
	std::string hierarchy;
	bool inside = false;
	for (const std::string &l : section("WIDGET HIERARCHY")) {
		if (l == ".nf")
			inside = true;
		else if (l == ".fi")
			inside = false;
		else if (inside)
			hierarchy += unroff(l) + "\n";
	}
	for (int i = 0; i < tintwell::fallback_count; i++) {
		auto [key, value] = split_resource(tintwell::fallback_resources[i]);
		Lines names = words(key);
		names.pop_back();  // the resource itself
		// The value of these two names a sibling widget, so it has to be in the tree like the
		// names in the key.
		if (ends_with(key, ".fromHoriz") || ends_with(key, ".fromVert"))
			names.push_back(value);
		for (const std::string &n : names) {
			// By Xt convention widget names start in lower case and class names in upper case;
			// classes are not looked for in the tree.
			if (islower((unsigned char) n[0])) {
				EXPECT_TRUE(has_word(hierarchy, n)) << n << " from " << key;
			}
		}
	}
}

}  // namespace
