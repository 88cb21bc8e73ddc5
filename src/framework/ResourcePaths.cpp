/*
 * Resolves a resource name to a location and reads it back as bytes. Three places are tried in
 * order: resources compiled into the module, a Resources folder under the user's data directory,
 * then the name as a literal path. A bundled hit is reported as the bundle prefix plus the name.
 * ReadResource recognizes that prefix and serves the bytes from the embedded table instead of the
 * filesystem.
 */
#include "framework/ResourcePaths.h"

#include "framework/EmbeddedResources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dovemarch {

namespace {

bool IsRegularFile(const std::string& path)
{
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Without a dot the whole name is returned as its extension, so "a.png" gives "png" and "logo"
// gives "logo".
std::string Extension(const std::string& name)
{
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Only the last dot splits the name, so "dir/a.b.png" gives "dir/a.b".
std::string WithoutExtension(const std::string& name)
{
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A null b never matches, so a null type switches off both the bundle and the shared-folder
// search.
bool EqualsIgnoreCase(const std::string& a, const char* b)
{
  if (!b || a.size() != std::strlen(b))
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

} // namespace

// A linear search by exact, case-sensitive name; the first entry with that name wins.
std::span<const uint8_t> FindEmbeddedResource(const char* fileName)
{
  if (!fileName)
    return {};
  for (size_t i = 0; i < kNumEmbeddedResources; ++i)
    if (std::strcmp(kEmbeddedResources[i].name, fileName) == 0)
      return {kEmbeddedResources[i].data, kEmbeddedResources[i].size};
  return {};
}

std::string GetSharedDataDirectory()
{
  // Only an absolute XDG_DATA_HOME is used; otherwise the result is built from HOME or the user
  // database.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/')
    return xdg;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h)
    home = h;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
    home = pw->pw_dir;
  if (home.empty())
    return {};
  return home + "/.local/share";
}

bool LocateResource(const char* fileName, const char* type, std::string& result, const char* bundleID, void*,
                    const char* sharedResourcesSubPath)
{
  if (!fileName || !*fileName)
    return false;
  const std::string name(fileName);
  // When the extension differs from type (ignoring case), only the literal-path search below can
  // succeed.
  const bool typeMatches = EqualsIgnoreCase(Extension(name), type);
  const std::string stem = WithoutExtension(name);

  // Bundle: the module's own compiled-in resources.
  result.clear();
  if (typeMatches && bundleID && std::strcmp(bundleID, kPlugBundleID) == 0 && !stem.empty())
  {
    // The candidate is rebuilt with type as given, so "Logo.PNG" with type "png" looks for the
    // embedded name "Logo.png".
    const std::string candidate = stem + "." + type;
    if (!FindEmbeddedResource(candidate.c_str()).empty())
    {
      result = kBundlePathPrefix + candidate;
      return true;
    }
  }

  // Shared folder of the user's data directory.
  result.clear();
  if (typeMatches && sharedResourcesSubPath && *sharedResourcesSubPath)
  {
    const std::string dataDir = GetSharedDataDirectory();
    if (!dataDir.empty())
    {
      // Only the part after the last slash is kept: "img/knob.png" with sub-path "X" looks for
      // data-dir + "/X/Resources/knob.png".
      const size_t slash = stem.rfind('/');
      const std::string last = slash == std::string::npos ? stem : stem.substr(slash + 1);
      const std::string candidate =
        dataDir + "/" + sharedResourcesSubPath + "/Resources/" + last + "." + type;
      if (IsRegularFile(candidate))
      {
        result = candidate;
        return true;
      }
    }
  }

  // Literal path.
  if (IsRegularFile(name))
  {
    // The literal path is tried whatever the type. result keeps the name as given, so a relative
    // name stays relative to the working directory.
    result = name;
    return true;
  }
  return false;
}

bool ReadResource(const std::string& located, std::vector<uint8_t>& out)
{
  const size_t prefixLen = std::strlen(kBundlePathPrefix);
  // The comparison is zero only when located begins with the whole prefix; a shorter string
  // compares unequal.
  if (located.compare(0, prefixLen, kBundlePathPrefix) == 0)
  {
    const std::span<const uint8_t> data = FindEmbeddedResource(located.c_str() + prefixLen);
    if (data.empty())
      return false;
    // The embedded bytes are copied, so out owns its data.
    out.assign(data.begin(), data.end());
    return true;
  }
  FILE* f = std::fopen(located.c_str(), "rb");
  if (!f)
    return false;
  std::vector<uint8_t> bytes;
  // The file is read in 64 KiB chunks from this stack buffer, each appended to bytes.
  uint8_t buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  // A read error discards everything read and leaves out untouched; only a complete read replaces
  // out.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok)
    return false;
  out = std::move(bytes);
  return true;
}

} // namespace dovemarch
