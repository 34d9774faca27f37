/*
 * Ties the names used in scene data to the component classes of physics, rendering, UI and audio.
 * The engine's constructor calls it, so the names are known before that engine reads a scene.
 */
#include "platform/audio/AudioSource.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraFit.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UsageDataToggle.h"

namespace boxpack {

void RegisterEngineComponents() {
    // The registry outlives any one engine, so only the first call in the process has work to do;
    // later engines return here.
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = ComponentRegistry::Instance();
    // Each string is the key that Create looks up and the name that TypeName reports, so changing
    // one breaks scene data that uses the old name. A new engine component needs its own line
    // here.
    r.Register<BoxCollider>("BoxCollider");
    r.Register<SphereCollider>("SphereCollider");
    r.Register<MeshCollider>("MeshCollider");
    r.Register<Rigidbody>("Rigidbody");
    r.Register<Camera>("Camera");
    r.Register<CameraFit>("CameraFit");
    r.Register<Canvas>("Canvas");
    r.Register<RectTransform>("RectTransform");
    r.Register<Text>("Text");
    r.Register<Image>("Image");
    r.Register<Button>("Button");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<LineRenderer>("LineRenderer");
    r.Register<AudioSource>("AudioSource");
    r.Register<UsageDataToggle>("UsageDataToggle");
}

}  // namespace boxpack
