// Writes starting inputs for the HTML reader target: the markup the text fields are given.

#include <string>
#include <vector>

#include "fuzz/seed_main.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        "plain text",
        "<p>one</p><p>two</p>",
        "<font face=\"Serif\" color=\"#FF0000\" size=\"+2\"><b><i>x</i></b></font>",
        "<font color='65280' size='150%'>d</font><u>u</u>a&nbsp;b",
        "<img src=\"pic\" width=\"10\" height=\"4\">after",
        "<b>unclosed<font color='#f00'",
        "<P><FONT FACE=\"A\">Hello</FONT></P>",
    };
    return fuzz::writeSeeds(argc, argv, seeds);
}
