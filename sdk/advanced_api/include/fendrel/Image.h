// A still image produced by the engine's image generator. The generator owns
// every image it hands out; callers give images back through the generator.
#pragma once

namespace corvel {

class IImage;

}  // namespace corvel
