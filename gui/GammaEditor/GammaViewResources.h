// The gamma editor's pictures in the resources (":/icons/GammaEditor/...").
#pragma once

namespace gammaeditor {

// Registers the gamma editor's resources; safe to call any number of times.
void initResources();

}  // namespace gammaeditor
