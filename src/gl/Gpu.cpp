/*
 * Builds GL programs, guards the clear state, reports on the current context and its software
 * rasteriser, and makes images and noise on the CPU. buildProgram calls linkProgram, which calls
 * compileShader for each stage; the first failure's text travels back up through error while the
 * GL objects made so far are deleted. The GL functions act on whichever context is current on the
 * calling thread. The rasteriser functions work from the renderer's name, the environment and the
 * system's per-thread files instead, and need no context.
 */
#include "gl/Gpu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#if JUCE_LINUX
#include <dirent.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#endif

using namespace juce::gl;

namespace gpu
{
namespace
{
// Info logs are read into a buffer of this size; longer logs are cut.
constexpr GLsizei infoLogBytes = 2048;
} // namespace

GLuint buildProgram (const std::string& name, const std::string& vertex, const std::string& fragment, std::string& error,
                     std::span<const Attribute> attributes)
{
    std::string log;
    const GLuint program = linkProgram (vertex, fragment, log, attributes);
    if (program == 0)
        error = "the " + name + " shader did not build \u2014 " + log;
    return program;
}

bool compileShader (GLuint program, GLenum stage, std::string_view source, std::string& error)
{
    const GLuint shader = glCreateShader (stage);
    const GLchar* text = source.data();
    const GLint length = (GLint) source.size();
    glShaderSource (shader, 1, &text, &length);
    glCompileShader (shader);
    GLint status = GL_FALSE;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
    {
        glAttachShader (program, shader);
        // The program keeps it alive until it is deleted itself.
        glDeleteShader (shader);
        return true;
    }
    char log[infoLogBytes] = {};
    GLsizei written = 0;
    glGetShaderInfoLog (shader, infoLogBytes, &written, log);
    error = std::string (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + std::string (log, (size_t) written);
    glDeleteShader (shader);
    return false;
}

GLuint linkProgram (std::string_view vertexSource, std::string_view fragmentSource, std::string& error,
                    std::span<const Attribute> attributes)
{
    const GLuint program = glCreateProgram();
    std::string reason;
    // A vertex stage that fails stops the fragment stage from being compiled, so reason holds the
    // first failure alone. A vertex shader already attached goes when the program is deleted
    // below.
    bool built = compileShader (program, GL_VERTEX_SHADER, vertexSource, reason)
                 && compileShader (program, GL_FRAGMENT_SHADER, fragmentSource, reason);
    if (built)
    {
        // Bindings take effect at the next link, so they must come before glLinkProgram. Binding a
        // name that the program lacks is harmless, so both names can be given location 0.
        glBindAttribLocation (program, 0, "aPos");
        glBindAttribLocation (program, 0, "aZero");
        for (const auto& attribute : attributes)
            glBindAttribLocation (program, attribute.location, attribute.name);
        glLinkProgram (program);
        GLint status = GL_FALSE;
        glGetProgramiv (program, GL_LINK_STATUS, &status);
        if (status != GL_TRUE)
        {
            char log[infoLogBytes] = {};
            GLsizei written = 0;
            glGetProgramInfoLog (program, infoLogBytes, &written, log);
            reason = "link: " + std::string (log, (size_t) written);
            built = false;
        }
    }
    if (built)
        return program;
    glDeleteProgram (program);
    error = reason;
    return 0;
}

// The caller owns both the returned array and the buffer. count must cover the highest vertex
// drawn: a triangle from vertices 0 to 2 needs 3 floats, 12 bytes. The previous array and buffer
// bindings are not restored; both end at 0.
GLuint attributeless (GLuint& buffer, int count)
{
    GLuint array = 0;
    glGenVertexArrays (1, &array);
    glBindVertexArray (array);
    const std::vector<GLfloat> zeros ((size_t) std::max (count, 0), 0.0f);
    glGenBuffers (1, &buffer);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (zeros.size() * sizeof (GLfloat)), zeros.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray (0);
    // Records the buffer bound at this moment in the array, so unbinding the buffer afterwards
    // does not detach it.
    glVertexAttribPointer (0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    return array;
}

SavedState::SavedState()
{
    glGetFloatv (GL_COLOR_CLEAR_VALUE, clearColour);
    glGetFloatv (GL_DEPTH_CLEAR_VALUE, &clearDepth);
    glGetBooleanv (GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv (GL_DEPTH_WRITEMASK, &depthMask);
    scissor = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
    // glClear obeys the scissor box and the write masks, so leftovers from other drawing would
    // clip or suppress it. All the queries must come before these changes.
    glDisable (GL_SCISSOR_TEST);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask (GL_TRUE);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth (1.0);
}

SavedState::~SavedState()
{
    restore();
}

void SavedState::restore()
{
    // An early restore is followed by the destructor's call; without the flag that second call
    // would overwrite state set in between. The same context must be current for either.
    if (restored)
        return;
    restored = true;
    glClearColor (clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glClearDepth (clearDepth);
    glColorMask (colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask (depthMask);
    if (scissor)
        glEnable (GL_SCISSOR_TEST);
}

bool canRun()
{
    // The entry points are pointers that stay null until the framework loads them, so they are
    // compared here and not called.
    const auto* context = juce::OpenGLContext::getCurrentContext();
    return context != nullptr && context->getRawContext() != nullptr && glCreateProgram != nullptr
           && glGenVertexArrays != nullptr;
}

std::string versionText()
{
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
        return {};
    const auto read = [] (GLenum name) {
        const auto* text = reinterpret_cast<const char*> (glGetString (name));
        return text == nullptr ? std::string() : std::string (text);
    };
    return read (GL_RENDERER) + " / " + read (GL_VENDOR) + " / " + read (GL_VERSION);
}

std::string rendererName()
{
    if (glGetString == nullptr)
        return {};
    const auto* text = reinterpret_cast<const char*> (glGetString (GL_RENDERER));
    return text == nullptr ? std::string() : std::string (text);
}

bool isSoftwareRenderer (std::string_view renderer)
{
    for (const std::string_view name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer" })
        if (renderer.find (name) != std::string_view::npos)
            return true;
    return false;
}

int rasteriserThreads (std::string_view renderer, const char* lpNumThreads, int cpus)
{
    if (! isSoftwareRenderer (renderer))
        return 0;
    if (renderer.find ("llvmpipe") == std::string_view::npos)
        return 1;
    if (lpNumThreads != nullptr && *lpNumThreads != 0)
    {
        // Base 0 accepts hexadecimal and octal: "0x10" gives 16 and "010" gives 8. "0" becomes 1
        // and "5000" becomes 1024, while "4x" and "-1" are ignored and the CPU count is used.
        char* end = nullptr;
        const long n = std::strtol (lpNumThreads, &end, 0);
        if (end != lpNumThreads && *end == 0 && n >= 0)
            return (int) std::clamp (n, 1L, 1024L);
    }
    // hardware_concurrency may report 0 when it does not know.
    return std::max (cpus, 1);
}

int rasteriserThreads (std::string_view renderer)
{
    int cpus = (int) std::thread::hardware_concurrency();
#if JUCE_LINUX
    // Mesa counts the CPUs of the process's affinity, not those of the machine.
    cpu_set_t set;
    CPU_ZERO (&set);
    // A process confined to 4 of 16 CPUs gets 4 here. If the call fails, the count from
    // hardware_concurrency stands.
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        cpus = CPU_COUNT (&set);
#endif
    return rasteriserThreads (renderer, std::getenv ("LP_NUM_THREADS"), cpus);
}

double rasteriserSeconds ([[maybe_unused]] const char* taskFolder)
{
#if JUCE_LINUX
    DIR* folder = taskFolder != nullptr ? ::opendir (taskFolder) : nullptr;
    if (folder == nullptr)
        return -1.0;
    const auto readLine = [] (const std::string& path, char* line, int size) {
        FILE* file = std::fopen (path.c_str(), "r");
        if (file == nullptr)
            return false;
        const bool read = std::fgets (line, size, file) != nullptr;
        std::fclose (file);
        return read;
    };
    // found tells threads that have used no time yet (0) from no readable thread (-1). Only
    // threads alive now are summed, so the total can fall between two calls when one ends.
    double seconds = 0.0;
    bool found = false;
    while (const dirent* entry = ::readdir (folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string (taskFolder) + "/" + entry->d_name;
        char line[512] {};
        if (! readLine (task + "/comm", line, (int) sizeof (line)) || std::strncmp (line, "llvmpipe", 8) != 0)
            continue;
        // Nanoseconds on the CPU, the first field; the scheduler's ticks where it is missing.
        if (readLine (task + "/schedstat", line, (int) sizeof (line)))
        {
            // strtod stops at the first space: "2500000000 ..." adds 2.5 seconds.
            seconds += std::strtod (line, nullptr) * 1e-9;
            found = true;
        }
        else if (readLine (task + "/stat", line, (int) sizeof (line)))
        {
            // Fields 14 and 15 (user and system ticks) follow the name's closing parenthesis.
            if (const char* close = std::strrchr (line, ')'))
            {
                // The thread's name may itself hold spaces or parentheses, so counting starts
                // after the last one. The starred conversions skip fields 3 to 13 and are not
                // counted in the result, so 2 means both times were read. At 100 ticks a second,
                // 150 + 50 ticks add 2 seconds.
                unsigned long long user = 0, system = 0;
                if (std::sscanf (close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) == 2)
                {
                    seconds += (double) (user + system) / (double) ::sysconf (_SC_CLK_TCK);
                    found = true;
                }
            }
        }
    }
    ::closedir (folder);
    return found ? seconds : -1.0;
#else
    return -1.0;
#endif
}

double rasteriserSeconds() { return rasteriserSeconds ("/proc/self/task"); }

double threadCpuSeconds()
{
#if JUCE_LINUX
    // This is time spent running, not elapsed time: it stands still while the thread sleeps.
    // Compare only readings taken on the same thread.
    timespec t {};
    if (::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
#endif
    return -1.0;
}

juce::Image imageFromPixels (std::span<const uint8_t> bytes, int width, int height)
{
    // Must come before the casts below, which would turn a negative side into a huge unsigned
    // number.
    if (width < 1 || height < 1)
        return {};
    // In 64 bits: width x height x 4 of two ints cannot overflow.
    const auto needed = (uint64_t) width * (uint64_t) height * 4u;
    if ((uint64_t) bytes.size() < needed)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < height; ++row)
    {
        // Turns the picture upright: for 2 x 3 pixels, row 0 reads from byte 16, the last source
        // row. The fourth byte of each pixel is skipped.
        const uint8_t* source = bytes.data() + (size_t) (height - 1 - row) * (size_t) width * 4u;
        for (int column = 0; column < width; ++column, source += 4)
            data.setPixelColour (column, row, juce::Colour (source[0], source[1], source[2]));
    }
    return image;
}

void addNoiseOctave (int period, uint32_t& seed, float* field, float amplitude, bool ridged)
{
    if (period < 1 || field == nullptr)
        return;
    const auto p = (size_t) period;
    std::vector<double> gradientX (p * p), gradientY (p * p);
    // One unit gradient per lattice point, drawn row by row. The seed carries on into the caller's
    // next octave, so changing the order or number of draws changes every later pattern.
    for (size_t k = 0; k < p * p; ++k)
    {
        // mulberry32
        seed += 0x6D2B79F5u;
        uint32_t t = seed;
        t = (t ^ (t >> 15)) * (t | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        const double u = (double) (t ^ (t >> 14)) / 4294967296.0;
        const double angle = 2.0 * juce::MathConstants<double>::pi * u;
        gradientX[k] = std::cos (angle);
        gradientY[k] = std::sin (angle);
    }
    // Runs from 0 to 1 with zero slope at both ends, so neighbouring cells meet without a crease.
    const auto fade = [] (double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
    for (int i = 0; i < noiseSize; ++i)
    {
        // Samples lie at pixel centres. With period 4, the last row is at y = 3.99, between
        // lattice rows 3 and 0; this wrap makes the field tile.
        const double y = (i + 0.5) / noiseSize * period;
        const double y0 = std::floor (y);
        const double fy = y - y0;
        const size_t row0 = (size_t) y0 % p, row1 = (row0 + 1) % p;
        const double sy = fade (fy);
        for (int j = 0; j < noiseSize; ++j)
        {
            const double x = (j + 0.5) / noiseSize * period;
            const double x0 = std::floor (x);
            const double fx = x - x0;
            const size_t column0 = (size_t) x0 % p, column1 = (column0 + 1) % p;
            // The corner's gradient dotted with the offset from that corner to the sample; dx and
            // dy are 1 for the right and lower corners.
            const auto corner = [&] (size_t row, size_t column, double dx, double dy) {
                const size_t k = row * p + column;
                return gradientX[k] * (fx - dx) + gradientY[k] * (fy - dy);
            };
            const double sx = fade (fx);
            const double top = corner (row0, column0, 0, 0) + sx * (corner (row0, column1, 1, 0) - corner (row0, column0, 0, 0));
            const double bottom = corner (row1, column0, 0, 1) + sx * (corner (row1, column1, 1, 1) - corner (row1, column0, 0, 1));
            // With unit gradients the blend stays within about 0.707 of zero, so the factor
            // stretches it to roughly -1 to 1.
            double value = (top + sy * (bottom - top)) * 1.414;
            // Zero crossings become crests: 0 gives 1, 0.5 and -0.5 give 0.25, and 1 gives 0.
            if (ridged)
                value = (1.0 - std::abs (value)) * (1.0 - std::abs (value));
            // Adds to what is there, so the caller must initialise all 256 x 256 floats before the
            // first octave.
            field[i * noiseSize + j] += (float) (value * amplitude);
        }
    }
}
} // namespace gpu
