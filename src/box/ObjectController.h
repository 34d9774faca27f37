#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "box/LayerData.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class AudioSource;
class PlaceableObject;
class SliderController;

// The container, on the container's node: its layers (one is played per level, chosen from the
// stored "CurrentLayer"), the lid of the current layer, the judgement of the final height, the
// over-height reaction that strikes a box sticking out above the limit back to its stack, and
// the step to the next layer and level.
class ObjectController final : public Component {
public:
    // Index of the layer being played, from 0.
    int currentLayerIndex = 0;
    // The layers, index 0 first; at least one.
    std::vector<LayerData> layerDatas;
    // The conveyor, dipped during the over-height reaction.
    Ref<SliderController> slider;

    void Reflect(Reflector& r) override;
    // At least one layer, each with its lid, floor grid and both camera targets.
    std::string Validate() const override;
    // Takes the audio source on the container's node.
    void Awake() override;
    // Chooses the layer, switches its floor on, opens its lid and swaps the layer's meshes 1 s
    // later.
    void Start() override;

    // The lid slides open (1 s) with the open sound, or closed with the close sound.
    void Open();
    void Close();
    // Judges the final height (world y of the highest placed top): at or below the layer's limit
    // the layer is passed (okay mark, lid closes at 1.1 s, coin camera, lid opens at 2.2 s, undo
    // button off); above it the fail screen opens after 1 s.
    void CheckFinish(float height);
    // The next layer (wrapping to 0 after the last, with "OpenNewLevel" in the error log) is
    // stored in "CurrentLayer" and the next level is opened.
    void UpdateLayer();
    // The layer a scene of `layers` layers plays for the stored index `stored`: itself when the
    // scene has it, else 0.
    static int LayerFor(int stored, size_t layers);
    // The index UpdateLayer stores after `current`: the next, or 0 after the last (`wrapped`).
    static int NextLayer(int current, size_t layers, bool* wrapped = nullptr);
    // A copy of the current layer's record, chosen afresh from "CurrentLayer" (a stored index
    // outside the layers reads as layer 0; the key is left as it is). An empty record when there
    // are no layers.
    LayerData GetLayerData();
    // The index of the layer "CurrentLayer" chooses (0 for a stored index outside the layers),
    // as Start and GetLayerData choose it, without changing currentLayerIndex.
    int ChosenLayer() const;
    // The over-height reaction to box `z` (launch with StartRoutine): the conveyor dips, the
    // camera goes to the fail view, and after `delay` + 0.25 s the lid slides closed (1.5 s).
    // On the first advance at which the box's far edge (+z) lies beyond the layer's `hitZPos`,
    // the lid stops, the box goes back under `parent` into its slot (0.5 s), the lid opens, the
    // container shakes and the camera comes back. Each reaction runs on its own.
    Routine DelayCloseOpen(Ref<PlaceableObject> z, float delay, Ref<Node> parent);
    // Starts DelayCloseOpen on this component.
    void CloseOpen(PlaceableObject* z, float delay, Node* parent);
    // Farthest the shake moves the container's node from where it stood, on each axis (world
    // units).
    static constexpr float kShakeStrength = 0.1f;
    // Shakes the container's node for 1 s.
    void ShakeMe();

    // Whether `box` was dropped too high and the lid has not yet dealt with it: from the drop
    // until the lid strikes it, closes without meeting it, or is stopped by another strike.
    // Such a box cannot be taken (the strike would pull it out of wherever it was put).
    bool AwaitsLid(const PlaceableObject* box) const;

private:
    // Switches off the current layer's hideMesh nodes, then switches on its showMesh nodes.
    void OpenHideMesh();
    // Reads "CurrentLayer" into currentLayerIndex (0 when outside the layers).
    void ChooseLayer();
    // The record of currentLayerIndex; null when there is none.
    const LayerData* CurrentLayer() const;
    void Play(const AudioClipRef& sound);
    void SlideLid(float x, float z, float seconds);
    // The lid met box `z`: push it back under `parent`, reopen, shake, camera back.
    void Strike(PlaceableObject& z, Node* parent);

    // An over-height reaction not yet over: its box, and whether its lid slide has begun.
    struct LidWait {
        uint64_t ticket = 0;
        Ref<PlaceableObject> box;
        bool sliding = false;
    };
    void EndLidWait(uint64_t ticket);

    Ref<AudioSource> audioSource_;
    std::vector<LidWait> lidWaits_;
    uint64_t nextTicket_ = 1;
};

}  // namespace boxpack
