/*
 * Answers each request to read a scene or load or instantiate a template with failure: the scene
 * and engine arguments stay untouched, and the readers and the loader fill the error string only
 * when the caller passes one.
 */
#include "platform/SceneReader.h"

namespace boxpack {

bool SceneReader::ReadScene(Scene&, const std::string& path, std::string* error) {
    if (error) *error = path + ": the scene reader is not built yet";
    return false;
}

bool SceneReader::ReadSceneJson(Scene&, const Json&, const std::string& file, std::string* error) {
    if (error) *error = file + ": the scene reader is not built yet";
    return false;
}

Template SceneReader::LoadTemplate(Engine&, const std::string& path, std::string* error) {
    if (error) *error = path + ": the scene reader is not built yet";
    return nullptr;
}

Node* SceneReader::Instantiate(Scene&, const Template&, Node*, const std::pair<Vec3, Quat>*) {
    return nullptr;
}

}  // namespace boxpack
