// A process-wide cache of backend resources (bitmaps, fonts, font descriptors) shared by every
// editor in the process. Entries are keyed by name and scale; the cache counts the graphics contexts
// that exist and deletes all entries when the last one goes. Every access holds the cache's mutex
// (callers take it through Accessor); all users are on the host's main thread, the mutex guards
// against hosts that run several editors' main-thread work on different threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dovemarch {

template <class T>
class StaticStorage
{
public:
  class Accessor
  {
  public:
    explicit Accessor(StaticStorage& s) : mStorage(s), mLock(s.mMutex) {}
    T* Find(const char* name, double scale = 1.0) { return mStorage.FindLocked(name, scale); }
    void Add(std::unique_ptr<T> data, const char* name, double scale = 1.0)
    {
      mStorage.AddLocked(std::move(data), name, scale);
    }
    void Remove(const T* data) { mStorage.RemoveLocked(data); }
    void Retain() { ++mStorage.mCount; }
    void Release()
    {
      if (mStorage.mCount > 0 && --mStorage.mCount == 0)
        mStorage.mEntries.clear();
    }
    int Count() const { return mStorage.mCount; }
    size_t Size() const { return mStorage.mEntries.size(); }

  private:
    StaticStorage& mStorage;
    std::lock_guard<std::mutex> mLock;
  };

  StaticStorage() = default;
  StaticStorage(const StaticStorage&) = delete;
  StaticStorage& operator=(const StaticStorage&) = delete;

  // Key text: the name followed by the scale as "-%.1fx" (bg.png at 2 gives "bg.png-2.0x").
  static std::string MakeKey(const char* name, double scale)
  {
    char suffix[40];
    std::snprintf(suffix, sizeof(suffix), "-%.1fx", scale);
    return std::string(name ? name : "") + suffix;
  }

private:
  struct Entry
  {
    std::unique_ptr<T> data;
    uint64_t hash = 0;
    double scale = 1.0;
    std::string name;
  };

  static uint64_t Hash(const char* name, double scale)
  {
    return static_cast<uint64_t>(std::hash<std::string>{}(MakeKey(name, scale)));
  }

  T* FindLocked(const char* name, double scale)
  {
    const uint64_t h = Hash(name, scale);
    for (Entry& e : mEntries)
      if (e.hash == h && e.scale == scale && e.name == name)
        return e.data.get();
    return nullptr;
  }

  void AddLocked(std::unique_ptr<T> data, const char* name, double scale)
  {
    if (!data)
      return;
    mEntries.push_back(Entry{std::move(data), Hash(name, scale), scale, std::string(name ? name : "")});
  }

  void RemoveLocked(const T* data)
  {
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
      if (it->data.get() == data)
      {
        mEntries.erase(it);
        return;
      }
  }

  std::mutex mMutex;
  std::vector<Entry> mEntries;
  int mCount = 0;
};

} // namespace dovemarch
