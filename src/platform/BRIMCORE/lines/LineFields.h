// The grammar every line format of ours shares (the payload manifest, the
// installed files' records, the requirements file, the signature file, the
// transaction record, the table of contents): a first line naming the
// format, fields, decimal numbers and SHA-256 digests. Each format's reader
// says only what its records are; how a line splits, how a number is read
// and what a digest looks like is decided here, once.
//
// Everything works on the text it is handed and keeps nothing; a refused
// value leaves the output untouched.
#ifndef KOV_LINES_LINEFIELDS_H
#define KOV_LINES_LINEFIELDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovlines {

// The format `line` names as "<magic> <n>" with n from 1 to `newest`, the
// whole line exactly; 0 when it names none of them.
int MagicFormat(std::string_view line, std::string_view magic, int newest);

// The fields of a line our writers wrote: separated by one blank each, an
// empty field kept where two blanks meet or the line begins or ends with one
// ("" gives one empty field), so that a reader can refuse it.
std::vector<std::string> Fields(std::string_view line);

// The fields of a line people write: runs of blanks and tabs separate them,
// and no field is empty (a blank line gives none).
std::vector<std::string> BlankSeparatedFields(std::string_view line);

// A decimal number from 0 to `most` as our writers write it: digits only, no
// sign, no leading zero ("0" itself is one). False, and `*value` untouched,
// for anything else or a number over `most`.
bool ReadDecimal(std::string_view text, std::uint64_t most, std::uint64_t* value);

// The same, leading zeros allowed ("007"), as people may write it.
bool ReadPaddedDecimal(std::string_view text, std::uint64_t most, std::uint64_t* value);

// A SHA-256 digest (or key identifier) as our writers write it: 64 lowercase
// hexadecimal digits.
bool IsDigest(std::string_view text);

}  // namespace kovlines

#endif  // KOV_LINES_LINEFIELDS_H
