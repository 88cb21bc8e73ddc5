/*
 * Stores editor settings per product name as one-line text files in a folder under the XDG config
 * directory. A path is built from the product name, with characters unsafe in file names replaced,
 * plus a suffix. Reads look only at the first line. Writes create the missing folders, fill a
 * temporary file, then rename it over the target. The display scale must parse as one positive
 * finite float; a switch must read "on" or "off".
 */
#include "framework/Preferences.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dovemarch::prefs {

namespace {

constexpr const char* kPreferencesSubPath = "/Dovemarch Audio/Preferences/";
constexpr const char* kDisplayScaleSuffix = "-display-scale.txt";

// HOME wins when it is set and non-empty; otherwise the user database entry for the real user id
// is used; otherwise the result is empty.
std::string HomeDirectory()
{
  const char* home = std::getenv("HOME");
  if (home && *home)
    return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return pw->pw_dir;
  return {};
}

// A path that already exists counts as success, so parents that are already there and repeated
// saves pass.
bool MakeDirectory(const std::string& path)
{
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
    return true;
  return false;
}

} // namespace

std::string GetPreferencesDirectory()
{
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used; an empty or relative value falls back to the home
  // directory plus "/.config".
  if (xdg && *xdg == '/')
    base = xdg;
  else
  {
    const std::string home = HomeDirectory();
    if (home.empty())
      return {};
    base = home + "/.config";
  }
  // Trailing slashes are trimmed so the sub-path's leading slash is not doubled, and size > 1
  // keeps a lone "/". For example, "/cfg//" becomes "/cfg", giving "/cfg/" followed by the
  // sub-path.
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  return base + kPreferencesSubPath;
}

namespace {

std::string PreferencePath(const char* name, const char* suffix)
{
  if (!name || !*name)
    return {};
  const std::string dir = GetPreferencesDirectory();
  if (dir.empty())
    return {};
  std::string sanitized(name);
  for (char& c : sanitized)
    if (std::strchr("\"*/:<>?\\|", c))
      c = '_';
  return dir + sanitized + suffix;
}

// The file's first line (without the newline); false when it cannot be read.
bool ReadFirstLine(const std::string& path, std::string& line)
{
  if (path.empty())
    return false;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f)
    return false;
  line.clear();
  for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f))
  {
    line.push_back(static_cast<char>(c));
    // A line longer than 256 characters is cut at 257 and still reported as read; the parsers then
    // judge the cut text.
    if (line.size() > 256)
      break; // no setting is this long
  }
  std::fclose(f);
  return true;
}

// Writes text to path through a temporary file renamed into place, creating the folders of dir.
bool WriteSetting(const std::string& path, const char* text, size_t len)
{
  const std::string dir = GetPreferencesDirectory();
  if (dir.empty() || path.empty())
    return false;
  // Creates each ancestor in turn, from the first slash after the root: "/h/.config/X/" makes
  // "/h/", then "/h/.config/", then "/h/.config/X/". Folders that already exist are accepted.
  for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1))
    if (!MakeDirectory(dir.substr(0, pos + 1)))
      return false;
  if (!MakeDirectory(dir))
    return false;
  // mkstemp replaces the XXXXXX and creates a new, uniquely named file beside the target. The
  // rename therefore stays on one filesystem and swaps the file in a single step.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0)
    return false;
  bool ok = write(fd, text, len) == static_cast<ssize_t>(len);
  // mkstemp creates the file with mode 0600, and fchmod widens it to 0644. Chaining ok keeps every
  // step running, so the descriptor is closed even after a failed write.
  ok = (fchmod(fd, 0644) == 0) && ok;
  ok = (close(fd) == 0) && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
    return true;
  // On any failure the temporary file is removed and the existing target is left as it was.
  unlink(tmp.c_str());
  return false;
}

} // namespace

std::string GetDisplayScalePath(const char* name) { return PreferencePath(name, kDisplayScaleSuffix); }

bool LoadDisplayScale(const char* name, float& scale)
{
  std::string line;
  if (!ReadFirstLine(GetDisplayScalePath(name), line) || line.empty())
    return false;

  // errno is cleared first so that an ERANGE can only come from this strtof call.
  errno = 0;
  char* end = nullptr;
  const float value = std::strtof(line.c_str(), &end);
  // ERANGE rejects overflow and underflow, and end == start rejects a line with no number at all.
  if (errno == ERANGE || end == line.c_str())
    return false;
  // Only whitespace may follow the number: "1.5 " passes, but "1.5x" fails.
  for (const char* p = end; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p)))
      return false;
  // Zero, negatives, infinities and NaN are rejected, so scale is only ever set to a usable
  // factor.
  if (!std::isfinite(value) || !(value > 0.f))
    return false;
  scale = value;
  return true;
}

bool SaveDisplayScale(const char* name, float scale)
{
  if (!std::isfinite(scale) || !(scale > 0.f))
    return false;
  char text[32];
  // For example, 1.25 gives "1.2500\n", which is 7 characters. The length check rejects an
  // encoding error or output that did not fit the buffer.
  const int len = std::snprintf(text, sizeof(text), "%.4f\n", static_cast<double>(scale));
  if (len <= 0 || len >= static_cast<int>(sizeof(text)))
    return false;

  return WriteSetting(GetDisplayScalePath(name), text, static_cast<size_t>(len));
}

bool LoadSwitch(const char* name, const char* setting, bool& on)
{
  std::string line;
  // A null setting is rejected before it can build a std::string. The suffix becomes "-" + setting
  // + ".txt", for example "-gain-line.txt".
  if (!setting || !ReadFirstLine(PreferencePath(name, ("-" + std::string(setting) + ".txt").c_str()), line))
    return false;
  // Trimming drops a trailing "\r" too, so "on\r" from a CRLF file still reads as on. Any other
  // text returns false and leaves on unchanged.
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
    line.pop_back();
  if (line == "on")
    on = true;
  else if (line == "off")
    on = false;
  else
    return false;
  return true;
}

bool SaveSwitch(const char* name, const char* setting, bool on)
{
  if (!setting)
    return false;
  const char* text = on ? "on\n" : "off\n";
  return WriteSetting(PreferencePath(name, ("-" + std::string(setting) + ".txt").c_str()), text, std::strlen(text));
}

} // namespace dovemarch::prefs
