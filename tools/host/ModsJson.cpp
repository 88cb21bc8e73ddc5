/*
 * Converts between the plug-in's binary state and an editable JSON document. The binary form is a
 * 24-byte header followed by count fixed-size ModPoints records: an int32 tag at offset 0, the
 * bright value as a double at 4, the colour map as a double at 12, and the int32 count at 20.
 * StateToJson checks the header against the byte size, writes each mod with positions in both
 * samples and seconds plus its editor rows, then compacts the dump. JsonToState parses the text
 * with nlohmann json and reads every object through Reader, which checks each field's type and
 * range and refuses unknown keys. It also enforces timeline order and only then rebuilds the
 * bytes. The sample rate in the document serves only to turn seconds into samples.
 */
#include "ModsJson.h"

#include "plugin/KelvorConfig.h"
#include "plugin/ModPoints.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <set>

namespace plimvexhost {

using json = nlohmann::ordered_json;
using dovemarch::CurvePoint;
using dovemarch::ModPoints;
using dovemarch::RideOptions;

namespace {

constexpr const char* kFormatName = "plimvex-mods";
constexpr int kFormatVersion = 1;
// The header is 4 + 8 + 8 + 4 = 24 bytes.
constexpr int kHeaderSize = 4 + 8 + 8 + 4;
// The array index is the numeric colour map value 0 .. 3.
const char* const kColorMaps[] = {"pompeii", "thermal", "chlorine", "brrr"};
const char* const kPointNames[] = {"start", "control", "end"};

// memcpy allows unaligned reads from the byte buffer; p must have sizeof(T) readable bytes.
template <class T>
T ReadLE(const uint8_t* p)
{
   T v;
   std::memcpy(&v, p, sizeof(T));
   return v;
}

template <class T>
void AppendLE(std::vector<uint8_t>& out, T v)
{
   uint8_t b[sizeof(T)];
   std::memcpy(b, &v, sizeof(T));
   out.insert(out.end(), b, b + sizeof(T));
}

// Index 0 is start, 1 is control, and any other value is end.
CurvePoint& Point(ModPoints& m, int i) { return i == 0 ? m.start : (i == 1 ? m.control : m.end); }
const CurvePoint& Point(const ModPoints& m, int i) { return i == 0 ? m.start : (i == 1 ? m.control : m.end); }

// The shortest text that reads back as v.
std::string Num(double v)
{
   char buf[32];
   // Whole numbers under 1e15 print without a fraction, so 3.0 becomes "3". Other values try 1 to
   // 17 significant digits until strtod gives back v exactly, so 0.1 stops at "0.1".
   if (v == std::floor(v) && std::fabs(v) < 1e15)
   {
      std::snprintf(buf, sizeof(buf), "%.0f", v);
      return buf;
   }
   for (int digits = 1; digits <= 17; ++digits)
   {
      std::snprintf(buf, sizeof(buf), "%.*g", digits, v);
      if (std::strtod(buf, nullptr) == v)
         break;
   }
   return buf;
}

// Reads fields of one JSON object, remembers which were used and reports the first problem with
// the field's full path.
class Reader
{
public:
   // mObj and mWhat are held by reference and must outlive the Reader; the path is copied.
   Reader(const json& obj, std::string path, const std::string& what)
      : mObj(obj)
      , mPath(std::move(path))
      , mWhat(what)
   {
   }

   bool Has(const char* key) const { return mObj.contains(key); }
   // This marks the key as used for Finish. json::at throws on a missing key, so callers check Has
   // first.
   const json& At(const char* key)
   {
      mUsed.insert(key);
      return mObj.at(key);
   }
   // An empty path gives the bare key; nested readers build paths such as "mods[2].start.gain".
   std::string Path(const char* key) const { return mPath.empty() ? key : mPath + "." + key; }
   Status Error(const char* key, const std::string& text) const
   {
      return Status::Fail(kExitBadInput, mWhat + ": " + Path(key) + ": " + text);
   }

   // A missing optional field leaves v untouched, so the caller's default survives.
   Status Number(const char* key, double& v, double lo, double hi, bool required)
   {
      if (!Has(key))
         return required ? Error(key, "missing") : Status::Ok();
      const json& j = At(key);
      if (!j.is_number())
         return Error(key, "expected a number, got " + j.dump());
      v = j.get<double>();
      if (!std::isfinite(v) || v < lo || v > hi)
         return Error(key, "must lie in " + Num(lo) + " .. " + Num(hi) + ", got " + Num(v));
      return Status::Ok();
   }
   Status Integer(const char* key, int64_t& v, int64_t lo, int64_t hi)
   {
      const json& j = At(key);
      if (!j.is_number_integer())
         return Error(key, "expected a whole number, got " + j.dump());
      // Unsigned values above INT64_MAX are clamped so they fail the range check instead of
      // wrapping negative.
      v = j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : j.get<int64_t>();
      if (v < lo || v > hi)
         return Error(key, "must lie in " + std::to_string(lo) + " .. " + std::to_string(hi) + ", got " +
                               std::to_string(v));
      return Status::Ok();
   }
   // A ride option: dB within lo .. hi, or "off" (null also reads as off), which the caller's v
   // holds already; a missing field stays off.
   Status Ride(const char* key, double& v, double lo, double hi, double off)
   {
      if (!Has(key))
         return Status::Ok();
      const json& j = At(key);
      const std::string range = Num(lo) + " .. " + Num(hi) + " or \"off\"";
      // null and "off" both store the caller's off value, which is infinity for boost and cut and
      // minus infinity for the floor.
      if (j.is_null() || (j.is_string() && j.get<std::string>() == "off"))
      {
         v = off;
         return Status::Ok();
      }
      if (!j.is_number())
         return Error(key, "expected dB in " + range + ", got " + j.dump());
      v = j.get<double>();
      if (!std::isfinite(v) || v < lo || v > hi)
         return Error(key, "must lie in " + range + ", got " + Num(v));
      return Status::Ok();
   }
   Status Bool(const char* key, bool& v)
   {
      if (!Has(key))
         return Status::Ok();
      const json& j = At(key);
      if (!j.is_boolean())
         return Error(key, "expected true or false, got " + j.dump());
      v = j.get<bool>();
      return Status::Ok();
   }
   // Unknown keys are refused: a misspelt field would otherwise be dropped without a word.
   Status Finish() const
   {
      // Only keys fetched through At count as used; a key tested with Has but never read is still
      // refused.
      for (auto it = mObj.begin(); it != mObj.end(); ++it)
         if (!mUsed.count(it.key()))
            return Status::Fail(kExitBadInput, mWhat + ": " + Path(it.key().c_str()) + ": unknown field");
      return Status::Ok();
   }

private:
   const json& mObj;
   std::string mPath;
   const std::string& mWhat;
   std::set<std::string> mUsed;
};

// A point may give "sample", "seconds" or both; both must agree within half a sample. At 48000 Hz,
// seconds 0.5 is sample 24000, so adding "sample": 24001 is refused because the difference of 1
// exceeds 0.5.
Status ReadPoint(const json& j, const std::string& path, double rate, CurvePoint& p, const std::string& what)
{
   if (!j.is_object())
      return Status::Fail(kExitBadInput, what + ": " + path + ": expected an object with \"sample\" or \"seconds\" and \"gain\"");
   Reader r(j, path, what);
   const bool hasSample = r.Has("sample"), hasSeconds = r.Has("seconds");
   if (!hasSample && !hasSeconds)
      return r.Error("sample", "missing (give \"sample\" or \"seconds\")");
   int64_t sample = 0;
   if (hasSample)
      if (Status s = r.Integer("sample", sample, 0, INT32_MAX); !s)
         return s;
   if (hasSeconds)
   {
      double seconds = 0;
      // The upper bound keeps the rounded sample within int32.
      if (Status s = r.Number("seconds", seconds, 0.0, double(INT32_MAX) / rate, true); !s)
         return s;
      const double fromSeconds = seconds * rate;
      if (!hasSample)
         sample = std::llround(fromSeconds);
      else if (std::fabs(fromSeconds - double(sample)) > 0.5)
         return r.Error("seconds", Num(seconds) + " s is sample " + Num(std::round(fromSeconds)) + " at " + Num(rate) +
                                      " Hz, but \"sample\" says " + std::to_string(sample) + "; give only one of them");
   }
   // sample was limited to 0 .. INT32_MAX, so the cast loses nothing.
   p.pos = int32_t(sample);
   if (Status s = r.Number("gain", p.gain, 0.0, 1e6, true); !s)
      return s;
   return r.Finish();
}

Status ReadEditor(const json& j, const std::string& path, ModPoints& m, const std::string& what)
{
   if (!j.is_object())
      return Status::Fail(kExitBadInput, what + ": " + path + ": expected an object");
   Reader r(j, path, what);
   // The flags start from their current values, so a missing key keeps what ReadMod set.
   bool visible = m.visible != 0, selected = m.selected != 0;
   if (Status s = r.Bool("visible", visible); !s)
      return s;
   if (Status s = r.Bool("selected", selected); !s)
      return s;
   m.visible = visible;
   m.selected = selected;
   if (r.Has("points"))
   {
      const json& pts = r.At("points");
      // The first three numbers may be any int32; the three flags must be 0 or 1.
      const std::string bad = "expected 3 arrays of 6 whole numbers [x, yLower, yUpper, hover, lowerShown, upperShown]";
      if (!pts.is_array() || pts.size() != 3)
         return r.Error("points", bad);
      for (int i = 0; i < 3; ++i)
      {
         const json& a = pts[size_t(i)];
         if (!a.is_array() || a.size() != 6)
            return r.Error("points", bad);
         int64_t v[6];
         for (int k = 0; k < 6; ++k)
         {
            if (!a[size_t(k)].is_number_integer())
               return r.Error("points", bad);
            v[k] = a[size_t(k)].get<int64_t>();
            const bool flag = k >= 3;
            if (flag ? (v[k] < 0 || v[k] > 1) : (v[k] < INT32_MIN || v[k] > INT32_MAX))
               return r.Error("points", bad);
         }
         CurvePoint& p = Point(m, i);
         p.x = int32_t(v[0]);
         p.yLower = int32_t(v[1]);
         p.yUpper = int32_t(v[2]);
         p.hover = uint8_t(v[3]);
         p.lowerShown = uint8_t(v[4]);
         p.upperShown = uint8_t(v[5]);
      }
   }
   return r.Finish();
}

Status ReadMod(const json& j, const std::string& path, double rate, ModPoints& m, const std::string& what)
{
   if (!j.is_object())
      return Status::Fail(kExitBadInput, what + ": " + path + ": expected an object");
   // Each mod starts from defaults with selected cleared, so only an "editor" field can select it.
   m = ModPoints{};
   m.selected = 0;
   Reader r(j, path, what);
   for (int i = 0; i < 3; ++i)
   {
      if (!r.Has(kPointNames[i]))
         return r.Error(kPointNames[i], "missing");
      if (Status s = ReadPoint(r.At(kPointNames[i]), r.Path(kPointNames[i]), rate, Point(m, i), what); !s)
         return s;
   }
   // Equal positions pass; only strictly decreasing ones are refused.
   if (m.start.pos > m.control.pos)
      return r.Error("control", "lies before \"start\" (" + std::to_string(m.control.pos) + " < " +
                                   std::to_string(m.start.pos) + "); points must be in timeline order");
   if (m.control.pos > m.end.pos)
      return r.Error("end", "lies before \"control\" (" + std::to_string(m.end.pos) + " < " +
                               std::to_string(m.control.pos) + "); points must be in timeline order");
   if (Status s = r.Number("speed", m.speed, 0.0, 1.0, false); !s)
      return s;
   if (Status s = r.Number("knee", m.knee, 0.0, 1.0, false); !s)
      return s;
   if (Status s = r.Number("mix", m.mix, 0.0, 1.0, false); !s)
      return s;
   // The ride starts fully off, so each absent field stays off.
   RideOptions ride = RideOptions::Off();
   if (Status s = r.Ride("maxBoostDb", ride.maxBoostDb, 0.0, RideOptions::kBoostMaxDb, RideOptions::kInf); !s)
      return s;
   if (Status s = r.Ride("maxCutDb", ride.maxCutDb, 0.0, RideOptions::kCutMaxDb, RideOptions::kInf); !s)
      return s;
   if (Status s = r.Ride("floorDb", ride.floorDb, RideOptions::kFloorMinDb, RideOptions::kFloorMaxDb, -RideOptions::kInf);
       !s)
      return s;
   m.SetRide(ride);
   bool mute = false, bypass = false;
   if (Status s = r.Bool("mute", mute); !s)
      return s;
   if (Status s = r.Bool("bypass", bypass); !s)
      return s;
   m.mute = mute;
   m.bypass = bypass;
   // The editor is read last, after the fields it could otherwise be confused with.
   if (r.Has("editor"))
      if (Status s = ReadEditor(r.At("editor"), r.Path("editor"), m, what); !s)
         return s;
   return r.Finish();
}

// A ride option as JSON: "off", or the shortest decimal that reads back as the 32-bit value the
// record holds.
json RideJson(double v)
{
   // Infinite values, the off markers, become "off". Otherwise the float is printed with up to 9
   // significant digits until it reads back unchanged, so a stored 0.1f is shown as 0.1 rather
   // than 0.100000001490116.
   if (!std::isfinite(v))
      return "off";
   const float f = float(v);
   char buf[32];
   for (int digits = 1; digits <= 9; ++digits)
   {
      std::snprintf(buf, sizeof(buf), "%.*g", digits, double(f));
      if (float(std::strtod(buf, nullptr)) == f)
         break;
   }
   return std::strtod(buf, nullptr);
}

// Puts arrays and objects of plain values on one line, so each point reads as one row.
std::string CompactScalarArrays(const std::string& text)
{
   // For each opening bracket, the first closing bracket of the same kind is found, along with the
   // next nested opener. If the closer comes first, the span holds only scalars and is joined on
   // one line with one space after each comma or colon, so "[\n  1,\n  2\n]" becomes "[1, 2]".
   // Within arrays a quote also counts as nested, so arrays of strings keep their layout, while
   // objects with string keys are still joined.
   std::string out;
   out.reserve(text.size());
   for (size_t i = 0; i < text.size(); ++i)
   {
      if (text[i] == '[' || text[i] == '{')
      {
         const bool array = text[i] == '[';
         const size_t close = text.find(array ? ']' : '}', i);
         const size_t nested = text.find_first_of(array ? "[{\"" : "[{", i + 1);
         if (close != std::string::npos && (nested == std::string::npos || nested > close))
         {
            out += text[i];
            bool space = false;
            bool inString = false; // only keys and plain values here, so no escaped quotes
            for (size_t k = i + 1; k < close; ++k)
            {
               const char c = text[k];
               if (c == '"')
                  inString = !inString;
               if (!inString && (c == ' ' || c == '\n'))
               {
                  space = true;
                  continue;
               }
               if (space && (out.back() == ',' || out.back() == ':'))
                  out += ' ';
               space = false;
               out += c;
            }
            out += text[close];
            i = close;
            continue;
         }
      }
      out += text[i];
   }
   return out;
}

} // namespace

// The first non-whitespace byte must be '{'; empty or all-whitespace input gives false.
bool LooksLikeJson(const std::vector<uint8_t>& bytes)
{
   for (uint8_t b : bytes)
   {
      if (b == ' ' || b == '\t' || b == '\r' || b == '\n')
         continue;
      return b == '{';
   }
   return false;
}

// rate only fills "sampleRate" and the "seconds" fields; the bytes carry no rate.
Status StateToJson(const std::vector<uint8_t>& state, double rate, std::string& text, const std::string& what)
{
   const auto notState = [&](const std::string& why) {
      return Status::Fail(kExitBadInput, what + ": not a Plimvex state (" + why + ")");
   };
   if (state.size() < size_t(kHeaderSize))
      return notState(std::to_string(state.size()) + " bytes, a state has at least " + std::to_string(kHeaderSize));
   if (ReadLE<int32_t>(state.data()) != dovemarch::kKelvorStateTag)
      return notState("wrong tag");
   const double bright = ReadLE<double>(state.data() + 4);
   const double colorMap = ReadLE<double>(state.data() + 12);
   const int32_t count = ReadLE<int32_t>(state.data() + 20);
   if (!std::isfinite(bright) || !std::isfinite(colorMap))
      return notState("display parameters are not numbers");
   // The body must hold exactly count records: two mods need 24 + 2 × kRecordSize bytes.
   if (count < 0 || state.size() - kHeaderSize != size_t(count) * ModPoints::kRecordSize)
      return notState("the mod count does not match the size");

   json doc = json::object();
   doc["format"] = kFormatName;
   doc["version"] = kFormatVersion;
   // An integral rate is written as an integer, 48000 rather than 48000.0.
   if (rate == std::floor(rate))
      doc["sampleRate"] = int64_t(rate);
   else
      doc["sampleRate"] = rate;
   doc["bright"] = bright;
   const double cm = colorMap;
   // Whole values 0 .. 3 become names; others such as 1.5 stay numbers, which JsonToState accepts
   // back.
   if (cm == std::floor(cm) && cm >= 0 && cm < 4)
      doc["colormap"] = kColorMaps[int(cm)];
   else
      doc["colormap"] = cm;
   json mods = json::array();
   for (int32_t i = 0; i < count; ++i)
   {
      const ModPoints m = ModPoints::FromBytes(state.data() + kHeaderSize + size_t(i) * ModPoints::kRecordSize);
      json jm = json::object();
      json points = json::array();
      for (int k = 0; k < 3; ++k)
      {
         const CurvePoint& p = Point(m, k);
         // Both forms are written. If "sampleRate" is later edited, the two may no longer agree,
         // and JsonToState refuses the point until one is removed.
         jm[kPointNames[k]] = {{"sample", p.pos}, {"seconds", double(p.pos) / rate}, {"gain", p.gain}};
         points.push_back({p.x, p.yLower, p.yUpper, int(p.hover != 0), int(p.lowerShown != 0), int(p.upperShown != 0)});
      }
      jm["speed"] = m.speed;
      jm["knee"] = m.knee;
      jm["mix"] = m.mix;
      const RideOptions ride = m.GetRide();
      jm["maxBoostDb"] = RideJson(ride.maxBoostDb);
      jm["maxCutDb"] = RideJson(ride.maxCutDb);
      jm["floorDb"] = RideJson(ride.floorDb);
      jm["mute"] = m.mute != 0;
      jm["bypass"] = m.bypass != 0;
      jm["editor"] = {{"visible", m.visible != 0}, {"selected", m.selected != 0}, {"points", points}};
      mods.push_back(std::move(jm));
   }
   doc["mods"] = std::move(mods);
   // dump(2) gives two-space indentation before compaction; a trailing newline ends the text.
   text = CompactScalarArrays(doc.dump(2)) + "\n";
   return Status::Ok();
}

Status JsonToState(const std::string& text, std::vector<uint8_t>& state, const std::string& what)
{
   json doc;
   try
   {
      doc = json::parse(text);
   }
   catch (const nlohmann::json::parse_error& e)
   {
      // e.what() reads "[json.exception.parse_error.101] parse error at line L, column C: ..."
      std::string msg = e.what();
      // This strips the bracketed exception id so the message begins at "parse error".
      if (const size_t at = msg.find("parse error"); at != std::string::npos)
         msg = msg.substr(at);
      return Status::Fail(kExitBadInput, what + ": not valid JSON: " + msg);
   }
   if (!doc.is_object())
      return Status::Fail(kExitBadInput, what + ": expected a JSON object at the top");

   Reader r(doc, "", what);
   // "format" and "version" are optional, but when present they must name this format and version
   // 1 exactly.
   if (r.Has("format"))
   {
      const json& f = r.At("format");
      if (!f.is_string() || f.get<std::string>() != kFormatName)
         return r.Error("format", std::string("expected \"") + kFormatName + "\", got " + f.dump());
   }
   if (r.Has("version"))
   {
      int64_t v = 0;
      if (Status s = r.Integer("version", v, kFormatVersion, kFormatVersion); !s)
         return s;
   }
   // When "sampleRate" is absent, seconds are converted at kDefaultJsonRate.
   double rate = kDefaultJsonRate;
   if (Status s = r.Number("sampleRate", rate, 1000.0, 384000.0, false); !s)
      return s;
   double bright = dovemarch::kBrightDefault;
   if (Status s = r.Number("bright", bright, dovemarch::kBrightMin, dovemarch::kBrightMax, false); !s)
      return s;
   double colorMap = dovemarch::kDefaultColorMap;
   if (r.Has("colormap"))
   {
      const json& c = r.At("colormap");
      bool found = false;
      if (c.is_string())
      {
         // Names map to 0 .. 3. Numbers anywhere in 0 .. 3, fractions included, are also accepted.
         for (int i = 0; i < 4; ++i)
            if (c.get<std::string>() == kColorMaps[i])
            {
               colorMap = i;
               found = true;
            }
      }
      else if (c.is_number() && std::isfinite(c.get<double>()) && c.get<double>() >= 0 && c.get<double>() <= 3)
      {
         colorMap = c.get<double>();
         found = true;
      }
      if (!found)
         return r.Error("colormap", "expected one of \"pompeii\", \"thermal\", \"chlorine\", \"brrr\" or 0 .. 3, got " +
                                       c.dump());
   }
   std::vector<ModPoints> mods;
   if (r.Has("mods"))
   {
      const json& list = r.At("mods");
      if (!list.is_array())
         return r.Error("mods", "expected an array of mods");
      // The cap keeps the count, written as int32 below, far from overflow.
      if (list.size() > 1000000)
         return r.Error("mods", "more than 1000000 mods");
      for (size_t i = 0; i < list.size(); ++i)
      {
         ModPoints m;
         const std::string path = "mods[" + std::to_string(i) + "]";
         if (Status s = ReadMod(list[i], path, rate, m, what); !s)
            return s;
         // Mods must be ordered by start sample; equal starts are allowed.
         if (!mods.empty() && m.start.pos < mods.back().start.pos)
            return Status::Fail(kExitBadInput, what + ": " + path + ".start: begins before mods[" +
                                                  std::to_string(i - 1) + "]; list mods in timeline order");
         mods.push_back(m);
      }
   }
   // Finish runs after every known field was read, so any key still unused is unknown.
   if (Status s = r.Finish(); !s)
      return s;

   // state is touched only after all validation passes, so on failure the caller's buffer is
   // unchanged.
   state.clear();
   AppendLE<int32_t>(state, dovemarch::kKelvorStateTag);
   AppendLE<double>(state, bright);
   AppendLE<double>(state, colorMap);
   AppendLE<int32_t>(state, int32_t(mods.size()));
   for (const ModPoints& m : mods)
   {
      const ModPoints::Bytes b = m.ToBytes();
      state.insert(state.end(), b.begin(), b.end());
   }
   return Status::Ok();
}

} // namespace plimvexhost
