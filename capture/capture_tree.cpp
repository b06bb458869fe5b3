#include "capture/allocation.h"
#include "capture/capture.h"

namespace {

// Links each bone to the bone whose id is its parent_id. Ids are positions in the list, so one
// table of the bones in order finds every parent at once.
bool link_parents(CaptureState *state) {
    if (state->bone_count == 0) return true;
    BoneRecord **by_id = static_cast<BoneRecord **>(
        plugin_allocate(static_cast<size_t>(state->bone_count), sizeof(BoneRecord *)));
    if (!by_id) return false;
    int32_t count = 0;
    for (BoneRecord *bone = state->first_bone; bone && count < state->bone_count; bone = bone->next)
        by_id[count++] = bone;
    for (BoneRecord *bone = state->first_bone; bone; bone = bone->next) {
        const int32_t parent_id = bone->parent_id;
        bone->parent = parent_id >= 0 && parent_id < count ? by_id[parent_id] : nullptr;
    }
    plugin_release(by_id);
    return true;
}

}  // namespace

CaptureOutcome capture_tree(HostObject *object, CaptureState *state) {
    int32_t bones_before = 0;
    const bool complete = !object || collect_object(object, state, -1, -1, &bones_before);
    if (!link_parents(state)) {
        release_capture(state);
        return kCaptureNoMemory;
    }
    return complete ? kCaptureComplete : kCapturePartial;
}
