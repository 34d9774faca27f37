/*
 * Enters the built-in component types in the shared ComponentRegistry, each under a text name. The
 * first call does the work and later calls return at once.
 */
#include "platform/AudioSource.h"
#include "platform/BoxCollider.h"
#include "platform/ComponentRegistry.h"
#include "platform/LineRenderer.h"
#include "platform/MeshCollider.h"
#include "platform/MeshRenderer.h"
#include "platform/Rigidbody.h"
#include "platform/SphereCollider.h"
#include "platform/Button.h"
#include "platform/Camera.h"
#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/RectTransform.h"
#include "platform/Text.h"

namespace boxpack {

void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a call made while they run returns too.
    done = true;
    auto& r = ComponentRegistry::Instance();
    // The name is a separate string, so renaming a class does not change it.
    r.Register<BoxCollider>("BoxCollider");
    r.Register<SphereCollider>("SphereCollider");
    r.Register<MeshCollider>("MeshCollider");
    r.Register<Rigidbody>("Rigidbody");
    r.Register<Camera>("Camera");
    r.Register<Canvas>("Canvas");
    r.Register<RectTransform>("RectTransform");
    r.Register<Text>("Text");
    r.Register<Image>("Image");
    r.Register<Button>("Button");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<LineRenderer>("LineRenderer");
    r.Register<AudioSource>("AudioSource");
}

}  // namespace boxpack
