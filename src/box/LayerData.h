#pragma once

#include <vector>

#include "grid/GridArea.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// One layer of the container, as the level data sets it: its floor of cells, its height limit,
// its sliding lid, sounds, the decorative nodes swapped after the start, and the camera targets
// of a level's end. A value record, handed out by copy (ObjectController::GetLayerData).
struct LayerData {
    // The lid; it slides in its parent's horizontal plane between the open and closed local
    // positions, keeping its local height.
    Ref<Node> layer;
    // Height limit (world y): the top of every placed box must stay at or below it.
    float height = 0.0f;
    // Lid local x and z when open.
    float openXLocalPos = 0.0f;
    float openZLocalPos = 0.0f;
    // The layer's floor of cells.
    Ref<GridArea> gridArea;
    // Lid local x and z when closed.
    float closeXLocalPos = 0.0f;
    float closeZLocalPos = 0.0f;
    // Switched off, then switched on, 1 s after the scene starts.
    std::vector<Ref<Node>> hideMesh;
    std::vector<Ref<Node>> showMesh;
    // Played when the lid opens and when it closes; null plays nothing.
    AudioClipRef openSound;
    AudioClipRef closeSound;
    // Camera targets after a successful finish and during the over-height reaction.
    Ref<Node> finalSuccessCameraTransform;
    Ref<Node> finalFailCameraTransform;
    // World height at which a held box is carried.
    float holdYPos = 0.0f;
    // World z beyond which the closing lid strikes a box that sticks out.
    float hitZPos = 0.0f;

    void Reflect(Reflector& r) {
        r.Field("layer", layer);
        r.Field("height", height);
        r.Field("openXLocalPos", openXLocalPos);
        r.Field("openZLocalPos", openZLocalPos);
        r.Field("gridArea", gridArea);
        r.Field("closeXLocalPos", closeXLocalPos);
        r.Field("closeZLocalPos", closeZLocalPos);
        r.Field("hideMesh", hideMesh);
        r.Field("showMesh", showMesh);
        r.Field("openSound", openSound);
        r.Field("closeSound", closeSound);
        r.Field("finalSuccessCameraTransform", finalSuccessCameraTransform);
        r.Field("finalFailCameraTransform", finalFailCameraTransform);
        r.Field("holdYPos", holdYPos);
        r.Field("hitZPos", hitZPos);
    }
};

}  // namespace boxpack
