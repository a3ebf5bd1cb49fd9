// The help file: our own plain-text format, read into topics and rendered to HTML.
// No toolkit here, so it can be read and checked without a display.
//
// Format (UTF-8 text, LF or CR LF line ends):
//
//   @# a comment line, ignored anywhere
//   @topic <id>             starts a topic; id: letters, digits, '-', '_', '.'
//   @title <text>           the topic's title, exactly once, before the body
//   @keywords a; b; c       index keywords of the topic, may be repeated, before the body
//   <body lines>            everything up to the next @topic
//
// The contents topic is the topic with the id "contents", or the first topic.
//
// Body markup, by line:
//   = Heading               a heading; "== Heading" a smaller one
//   * item                  a list item; following lines indented by two spaces continue it
//   | a | b |               a table row; a row of dashes (|---|---|) makes the row above a header
//       text                four leading spaces: preformatted, shown as written, no inline markup
//   @@text                  a body line that starts with '@' (the first '@' is dropped)
//   (blank line)            ends a paragraph, list, table or preformatted block
//   other lines             paragraph text; consecutive lines are joined
//
// Inline markup:
//   `code`                  key names, file names, values (shown in a fixed font)
//   **bold**                strong emphasis
//   *text*                  emphasis (a '*' followed by a blank is an ordinary character)
//   [[id]]                  a link to topic id, showing its title
//   [[id|text]]             a link to topic id, showing text
//   \x                      the character x taken literally, for x one of \ ` * [ ] |
//
// Every piece of text is HTML-escaped when rendered: the file never supplies raw markup.
#pragma once

#include <string>
#include <vector>

struct HelpTopic {
    std::string id;
    std::string title;
    std::vector<std::string> keywords;
    std::vector<std::string> body;  // the body's lines, as written
    int line = 0;                   // line of the @topic directive
};

struct HelpIndexEntry {
    std::string keyword;
    int topic = -1;  // index into HelpFile::topics
};

class HelpFile {
public:
    std::vector<HelpTopic> topics;

    // The topic with this id (exact), or -1.
    int find(const std::string& id) const;
    // The contents topic, or -1 when the file has no topics.
    int contents() const;
    // Topics carrying the keyword; letter case ignored, surrounding blanks ignored.
    std::vector<int> topicsForKeyword(const std::string& keyword) const;
    // Index entries whose keyword, or one of its words, begins with partial (letter case
    // ignored); all entries for an empty partial. Keywords beginning with partial come first,
    // then the others; each group sorted by keyword, then by topic title.
    std::vector<HelpIndexEntry> index(const std::string& partial) const;
};

// Reads the text; false with a message naming the line on a malformed file.
bool ParseHelpText(const std::string& text, HelpFile& out, std::string& error);
// Reads a file; false when it cannot be read or is malformed.
bool LoadHelpFile(const std::string& path, HelpFile& out, std::string& error);

// Faults that do not stop reading but that a shipped file must not have: links to missing
// topics, unterminated inline markup, keywords used twice in one topic.
std::vector<std::string> CheckHelpFile(const HelpFile& file);

// HTML of one topic: its title as the top heading, then the rendered body. Links are
// "topic:<id>"; a link to a missing topic is shown as plain text.
std::string RenderHelpTopic(const HelpFile& file, const HelpTopic& topic);
// The body alone.
std::string RenderHelpBody(const HelpFile& file, const HelpTopic& topic);

std::string HtmlEscape(const std::string& text);
// Lower case for ASCII letters.
std::string HelpFold(const std::string& text);
