// The export records and the hierarchy capture: one bone per object of host type 0, one mesh
// per such object that has vertices and whose name does not start with "NULL_".
#ifndef KORVANI_CAPTURE_CAPTURE_H
#define KORVANI_CAPTURE_CAPTURE_H

#include <stdint.h>

#include "host/ac_host.h"

enum { kNameCapacity = 1024 };  // names hold at most kNameCapacity - 1 characters

// One triangle corner.
struct VertexRecord {
    float x, y, z;
    float u, v;
    float nx, ny, nz;
};

struct BoneRecord {
    char name[kNameCapacity];
    float centre[3];
    int32_t id;          // position in the bone list, from 0
    int32_t parent_id;   // -1 for a root
    BoneRecord *parent;  // the bone whose id is parent_id; set by capture_tree
    BoneRecord *next;
};

struct MeshRecord {
    int32_t index;  // position in the mesh list; also the mesh's material number
    MeshRecord *next;
    BoneRecord *bone;  // the bone of the same object
    int32_t vertex_count;
    VertexRecord *vertices;  // owned, vertex_count corners
    char texture_name[kNameCapacity];
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emissive[3];
    float shininess;
    float transparency;
};

struct CaptureState {
    BoneRecord *first_bone;
    MeshRecord *first_mesh;
    int32_t bone_count;
    int32_t mesh_count;
    // Tails, so that appending a record does not walk its list.
    BoneRecord *last_bone;
    MeshRecord *last_mesh;
};

// What capture_tree came to.
enum CaptureOutcome {
    kCaptureComplete,  // every object captured, every bone linked to its parent
    kCapturePartial,   // storage ran out during the walk; what was captured is linked
    kCaptureNoMemory,  // no storage to link the bones; the state was given back and is empty
};

// Captures object and everything below it into state, which must be empty, and links every bone to
// its parent (parent set from parent_id), so that the records can be read as they are. A null
// object captures nothing and is complete. When the outcome is not kCaptureNoMemory, the caller
// gives the records back with release_capture.
CaptureOutcome capture_tree(HostObject *object, CaptureState *state);

// The walk under capture_tree: captures object and its whole subtree in pre-order, leaving the
// parent links empty. parent_hint and fallback_parent carry the parent rule down the walk (a
// whole tree starts with -1 and -1); bones_before counts the bones made before the object being
// entered (a whole tree starts with a counter holding 0). Returns false when storage ran out,
// the plugin's or the host's (a null surface or children list): what was captured until then
// stays in the lists, counted.
bool collect_object(HostObject *object, CaptureState *state, int32_t parent_hint,
                    int32_t fallback_parent, int32_t *bones_before);

// Gives back every record of the state and empties it.
void release_capture(CaptureState *state);

#endif
