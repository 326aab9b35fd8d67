/*
 * Holds one string, one error and one sample buffer in module-wide storage, so the pointers handed
 * to JavaScript outlive the call that filled them.
 */
#include "studio_results.h"

#include <emscripten/emscripten.h>

#include <utility>

namespace tobrin::studio {
namespace {

std::string gText;
std::string gError;
std::vector<float> gSamples;

}  // namespace

const char* Keep(std::string text) {
  gText = std::move(text);
  return gText.c_str();
}

void SetError(std::string text) { gError = std::move(text); }
const char* ErrorText() { return gError.c_str(); }

std::vector<float>& RenderedSamples() { return gSamples; }

}  // namespace tobrin::studio

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* studio_error() { return tobrin::studio::ErrorText(); }
// Fetch this again after each render, since resizing the vector can move its data.
EMSCRIPTEN_KEEPALIVE float* studio_samples() { return tobrin::studio::RenderedSamples().data(); }

}  // extern "C"
