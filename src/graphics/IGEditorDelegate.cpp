#include "graphics/IGEditorDelegate.h"

namespace dovemarch {

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate() = default;

}  // namespace dovemarch
