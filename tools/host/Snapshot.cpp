#include "Snapshot.h"

namespace plimvexhost {

struct EditorSnapshot::Impl
{
};

EditorSnapshot::EditorSnapshot() = default;
EditorSnapshot::~EditorSnapshot() = default;

Status EditorSnapshot::Begin(HostSession&, int, double)
{
   return Status::Fail(kExitFailure, "--snapshot: this build has no editor view yet");
}

void EditorSnapshot::AfterBlock(const RenderBlock&) {}

Status EditorSnapshot::Finish(std::vector<uint8_t>&)
{
   return Status::Fail(kExitFailure, "--snapshot: this build has no editor view yet");
}

Status RunPlay(const std::string&, const std::string&, const std::string&, double)
{
   return Status::Fail(kExitFailure, "play: this build has no editor view yet");
}

} // namespace plimvexhost
