#pragma once

// The GL toolkit every OpenGL scene shares: programs from embedded sources, the attribute-less
// vertex array of full-screen passes, the clear state around a scene's clears, what the
// current context can do, read-back pixels as an image, two generators of scene data, and
// the GPU log. GL calls run on a context's render thread with the context current.

#include "gl/Glsl.h"

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gpu
{
/** An attribute bound to a location before linking. */
struct Attribute
{
    const char* name;
    GLuint location;
};

/** Builds a program from the two stages; "aPos" and "aZero" go to location 0, then the list
    in order (a later binding of a name wins). 0 on failure, with error "vertex: ",
    "fragment: " or "link: " and the driver's log; error is untouched on success. */
GLuint linkProgram (std::string_view vertexSource, std::string_view fragmentSource, std::string& error,
                    std::span<const Attribute> attributes = {});

/** linkProgram for a scene's build: on failure "the <name> shader did not build — <log>" goes
    to error and 0 comes back, with nothing left alive. */
GLuint buildProgram (const std::string& name, const std::string& vertex, const std::string& fragment, std::string& error,
                     std::span<const Attribute> attributes = {});

/** Compiles one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) and attaches it to the program;
    false with error "vertex: " or "fragment: " and the driver's log. */
bool compileShader (GLuint program, GLenum stage, std::string_view source, std::string& error);

/** A vertex array whose attribute 0 reads count zero floats, for programs that make their
    vertices from gl_VertexID; the buffer it reads is returned through buffer. */
GLuint attributeless (GLuint& buffer, int count);

/** The clear colour and depth, both write masks and the scissor test, saved on construction
    (which then opens all writes, turns the scissor test off and clears to transparent black
    at depth 1) and put back by restore, or when it goes out of scope. */
class SavedState
{
public:
    SavedState();
    ~SavedState();
    SavedState (const SavedState&) = delete;
    SavedState& operator= (const SavedState&) = delete;

    /** Puts the saved state back; later calls do nothing. */
    void restore();

private:
    GLfloat clearColour[4] {};
    GLfloat clearDepth = 1.0f;
    GLboolean colourMask[4] {};
    GLboolean depthMask = 0;
    bool scissor = false;
    bool restored = false;
};

/** The calling thread has a current context of the framework, its native context exists and
    the program and vertex-array entry points are loaded. */
bool canRun();

/** "renderer / vendor / version" of the current context; "" without one. */
std::string versionText();

/** The current context's renderer text (GL_RENDERER); "" without one. */
std::string rendererName();

/** Whether a renderer text names one of Mesa's software rasterisers (llvmpipe, softpipe, swrast, the
    classic "Software Rasterizer"). */
bool isSoftwareRenderer (std::string_view renderer);

/** The threads a renderer rasterises a frame with, as Mesa counts them: for llvmpipe its
    LP_NUM_THREADS when that is a number (0 rasterises on the calling thread: 1), else the CPUs
    the process may run on (cpus); 1 for the other software rasterisers; 0 for hardware. */
int rasteriserThreads (std::string_view renderer, const char* lpNumThreads, int cpus);

/** rasteriserThreads with this process's environment and CPU affinity. */
int rasteriserThreads (std::string_view renderer);

/** The CPU seconds so far of the threads of the process whose folders lie in taskFolder (as
    /proc/self/task lays them out) and whose name begins with "llvmpipe" (Mesa's rasterisers):
    what a software renderer's frames cost beside the thread that asks for them. −1 where no
    such thread's time can be read. */
double rasteriserSeconds (const char* taskFolder);

/** rasteriserSeconds of this process; −1 where the system has no such folder. */
double rasteriserSeconds();

/** The CPU seconds the calling thread has run so far; −1 where that cannot be read. */
double threadCpuSeconds();

/** An opaque RGB image from RGBA bytes whose first row is the bottom row; an invalid image
    when a side is below 1 or there are fewer than width x height x 4 bytes. */
juce::Image imageFromPixels (std::span<const uint8_t> bytes, int width, int height);

/** The GLSL texts of three consecutive elements, written by write, joined by ", ". */
template <typename Element, typename Writer>
std::string listOfThree (const Element* first, Writer&& write)
{
    return std::string (write (first[0])) + ", " + std::string (write (first[1])) + ", " + std::string (write (first[2]));
}

} // namespace gpu

namespace glsl
{
/** The three wiper records from first, each written by its pivotLiteral, arcLiteral or
    paneLiteral (found beside the record's type), joined by ", ": the glass block's arrays. */
template <typename Record>
std::string joinPivots (const Record* first)
{
    return gpu::listOfThree (first, [] (const Record& r) { return pivotLiteral (r); });
}
template <typename Record>
std::string joinArcs (const Record* first)
{
    return gpu::listOfThree (first, [] (const Record& r) { return arcLiteral (r); });
}
template <typename Record>
std::string joinPanes (const Record* first)
{
    return gpu::listOfThree (first, [] (const Record& r) { return paneLiteral (r); });
}
} // namespace glsl

namespace gpu
{
/** Side of the square field addNoiseOctave fills. */
inline constexpr int noiseSize = 256;

/** Adds one octave of tileable gradient noise of period p (p x p lattice gradients drawn from
    seed, which advances by p x p draws) times amplitude to a noiseSize x noiseSize field,
    row-major; ridged folds each value to (1 - |v|)^2 first. */
void addNoiseOctave (int period, uint32_t& seed, float* field, float amplitude, bool ridged);

/** Appends "label  |  GL: version  |  message" ("no context" for an empty version), made one
    line, with the local time to the GPU log. Never throws; any failure only loses the entry. */
void writeLog (const juce::String& label, const juce::String& versionText, const juce::String& message);

/** "gpu.log" in the maker's application-data folder. */
juce::File logFile();

/** Cuts a log over 128 KiB to its last 128 KiB, starting at a line; nothing kept when that
    tail holds no line end. The log is left as it was when the rewrite fails. */
void trimLog (const juce::File& file);
} // namespace gpu
