/*
 * Puts the terrain on the GPU: textures from the CPU-built field, one shared vertex grid with an
 * index list per level, and an offscreen target that scenes draw into before a scaled blit. A
 * lattice is built once, then placed before its levels are drawn, since placing cuts the holes and
 * draws read the placed levels. A frame's render makes its target on demand, times the caller's
 * draw callback and blends the result into a running average. The timing uses a ring of four timer
 * queries if the probe accepted them, otherwise a CPU clock between two glFinish calls. Releasing
 * zeroes the GL names, which is also how the code tells whether objects exist.
 */
#include "amps/ostrel/worlds/TerrainGl.h"

#include <chrono>
#include <cmath>

using namespace juce::gl;

namespace worlds
{
namespace
{
// Empties GL's queue of recorded errors so that a later glGetError speaks only for the calls made
// in between. The cap of 64 ends the loop even if glGetError never returns GL_NO_ERROR, as can
// happen with a lost context.
void drainErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// Read from a monotonic clock with an arbitrary origin, so only the difference of two readings
// means anything.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// Zeroing the name makes a second call do nothing, so the release functions can run repeatedly or
// before anything was built.
template <typename Deleter>
void deleteName (GLuint& name, Deleter&& remove)
{
    if (name != 0)
        remove (1, &name);
    name = 0;
}
} // namespace

// Expects size x size x 4 tightly packed bytes. The texture binding of the active unit ends at 0
// and the unpack alignment stays at 1.
GLuint uploadByteTexture (int size, const std::uint8_t* bytes)
{
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    // Has to follow the level 0 upload, because the smaller levels are computed from it.
    glGenerateMipmap (GL_TEXTURE_2D);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture (GL_TEXTURE_2D, 0);
    return texture;
}

FieldTextures uploadFieldTextures (const TerrainField& field)
{
    FieldTextures t;
    glGenTextures (1, &t.height);
    glBindTexture (GL_TEXTURE_2D, t.height);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    for (size_t level = 0; level < field.mips.size(); ++level)
    {
        // Halves per level: 1024 at level 0, 512 at level 1, 1 at level 10. Each entry of mips
        // must hold side x side x 4 floats.
        const int side = fieldSize >> level;
        glTexImage2D (GL_TEXTURE_2D, (GLint) level, GL_RGBA32F, side, side, 0, GL_RGBA, GL_FLOAT, field.mips[level].data());
    }
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to the uploaded levels, 0 to 10 for a chain of 11. The chain comes from the
    // CPU instead of glGenerateMipmap, so the shaders read the same averages the field holds.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint) field.mips.size() - 1);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture (GL_TEXTURE_2D, 0);
    t.gradient1 = uploadByteTexture (fieldSize, field.gradient1.data());
    t.gradient2 = uploadByteTexture (fieldSize, field.gradient2.data());
    t.detail = uploadByteTexture (detailSize, field.detail.data());
    return t;
}

void deleteFieldTextures (FieldTextures& t)
{
    for (auto* name : { &t.height, &t.detail, &t.gradient1, &t.gradient2 })
        deleteName (*name, [] (GLsizei n, const GLuint* names) { glDeleteTextures (n, names); });
}

void bindFieldTextures (const FieldTextures& t)
{
    // The array order fixes the texture units, so it must agree with the sampler units the
    // programs use.
    const GLuint units[] { t.height, t.detail, t.gradient1, t.gradient2 };
    for (GLuint unit = 0; unit < 4; ++unit)
    {
        glActiveTexture (GL_TEXTURE0 + unit);
        glBindTexture (GL_TEXTURE_2D, units[unit]);
    }
    // Leaves unit 0 active, so later texture calls that don't choose a unit act there.
    glActiveTexture (GL_TEXTURE0);
}

void TerrainLattice::build (int levelCount)
{
    std::vector<float> grid;
    grid.reserve (129 * 129 * 2);
    // Row by row, so vertex row * 129 + column holds (column, row); vertex 130 is (1, 1). The
    // 16641 vertices fit 16-bit indices.
    for (int row = 0; row < 129; ++row)
        for (int column = 0; column < 129; ++column)
            grid.insert (grid.end(), { (float) column, (float) row });
    glGenVertexArrays (1, &vertexArray);
    glBindVertexArray (vertexArray);
    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (grid.size() * sizeof (float)), grid.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Unbound before the index buffers are filled, because the element buffer binding is part of
    // the vertex array's state.
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);

    // Fresh levels have an indexCount of 0, so a draw before the first placement emits nothing.
    placed.assign ((size_t) levelCount, TerrainLevel {});
    indexBuffers.assign ((size_t) levelCount, 0);
    glGenBuffers (levelCount, indexBuffers.data());
    const auto whole = latticeIndices();
    for (int i = 0; i < levelCount; ++i)
    {
        // The finest level never has a hole; the others are rewritten whenever theirs moves.
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffers[(size_t) i]);
        glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (whole.size() * sizeof (std::uint16_t)), whole.data(),
                      i == 0 ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    }
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
}

int TerrainLattice::place (double x, double z, double heading)
{
    const auto moved = placeLevels (placed, x, z, heading);
    for (int i : moved)
    {
        const auto& level = placed[(size_t) i];
        const auto indices = latticeIndicesWithHole (level.holeColumn, level.holeRow);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffers[(size_t) i]);
        // Overwrites the storage made in build, which was sized for the whole template. A list
        // with a hole is shorter, 98304 - 64 * 64 * 6 = 73728 indices, so it fits; the old tail
        // stays in the buffer, and draw reads only indexCount indices.
        glBufferSubData (GL_ELEMENT_ARRAY_BUFFER, 0, (GLsizeiptr) (indices.size() * sizeof (std::uint16_t)), indices.data());
    }
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    return (int) moved.size();
}

void TerrainLattice::draw (int level) const
{
    // After release the index buffer list is empty while placed keeps its size, so the vertex
    // array test is what guards the lookup below.
    if (vertexArray == 0 || level < 0 || level >= (int) placed.size())
        return;
    glBindVertexArray (vertexArray);
    // Bound after the vertex array, which records it; the levels share one array and swap only
    // this buffer.
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffers[(size_t) level]);
    glDrawElements (GL_TRIANGLES, placed[(size_t) level].indexCount, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray (0);
}

void TerrainLattice::release()
{
    for (auto& buffer : indexBuffers)
        deleteName (buffer, [] (GLsizei n, const GLuint* names) { glDeleteBuffers (n, names); });
    indexBuffers.clear();
    deleteName (vertexBuffer, [] (GLsizei n, const GLuint* names) { glDeleteBuffers (n, names); });
    deleteName (vertexArray, [] (GLsizei n, const GLuint* names) { glDeleteVertexArrays (n, names); });
    for (auto& level : placed)
        level = {};
}

std::array<int, 2> TerrainFrame::targetSize (int width, int height, float scale) noexcept
{
    const auto side = [scale] (int n) {
        // Rounds to nearest, with halves going to even in the default rounding mode: 1001 at scale
        // 0.5 gives 500.5, hence 500.
        const int s = (int) std::lrint ((double) n * scale);
        return s < 3 ? 2 : s;
    };
    return { side (width), side (height) };
}

void TerrainFrame::sample (float ms) noexcept
{
    // A negative frameTime means no sample yet, so the first one is taken whole. Later ones move
    // the average a tenth of the way: 10 ms followed by a 20 ms sample gives 11 ms.
    frameTime = frameTime < 0.0f ? ms : frameTime + 0.1f * (ms - frameTime);
}

void TerrainFrame::render (int width, int height, float scale, GLuint target, int x, int y,
                           const std::function<void (int, int)>& draw)
{
    if (width <= 0 || height <= 0)
        return;
    const auto [w, h] = targetSize (width, height, scale);
    // The target is remade only when its rounded size changes, so small changes of scale can keep
    // the same storage.
    if (frameBuffer == 0 || w != targetWidth || h != targetHeight)
    {
        deleteName (frameBuffer, [] (GLsizei n, const GLuint* names) { glDeleteFramebuffers (n, names); });
        deleteName (colour, [] (GLsizei n, const GLuint* names) { glDeleteTextures (n, names); });
        deleteName (depth, [] (GLsizei n, const GLuint* names) { glDeleteRenderbuffers (n, names); });
        glGenTextures (1, &colour);
        glBindTexture (GL_TEXTURE_2D, colour);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture (GL_TEXTURE_2D, 0);
        glGenRenderbuffers (1, &depth);
        glBindRenderbuffer (GL_RENDERBUFFER, depth);
        glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glBindRenderbuffer (GL_RENDERBUFFER, 0);
        glGenFramebuffers (1, &frameBuffer);
        glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // An incomplete target is kept and drawn into regardless; only the first clear is skipped.
        if (glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            gpu::SavedState saved;
            // Storage allocated from a null pointer has undefined contents, hence this clear.
            glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        targetWidth = w;
        targetHeight = h;
        ++storageCount;
    }
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);

    const bool useQueries = queriesOn && ! forceCpuTiming;
    bool timed = false;
    double started = 0.0;
    if (useQueries)
    {
        ++frameCounter;
        while (inFlight > 0)
        {
            // head is the next slot to begin and the inFlight slots before it are pending. With
            // head 1 and inFlight 3 those are 2, 3 and 0, and (1 - 3 + 4) % 4 = 2 is the oldest.
            const GLuint oldest = queries[(size_t) ((head - inFlight + 4) % 4)];
            GLint available = 0;
            glGetQueryObjectiv (oldest, GL_QUERY_RESULT_AVAILABLE, &available);
            // Stops at the oldest unfinished query, so reading results never stalls the frame and
            // samples arrive in order.
            if (available == 0)
                break;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v (oldest, GL_QUERY_RESULT, &nanoseconds);
            sample ((float) ((double) nanoseconds * 1.0e-6));
            --inFlight;
        }
        // With all four slots pending the frame goes untimed, as beginning at head would reuse a
        // query whose result is still unread.
        if (inFlight <= 3)
        {
            glBeginQuery (GL_TIME_ELAPSED, queries[(size_t) head]);
            timed = true;
        }
    }
    else
    {
        // Times the first frame and then every 60th, because each timing stalls the pipeline
        // twice.
        timed = frameCounter % 60 == 0;
        ++frameCounter;
        if (timed)
        {
            // Waits out earlier GPU work so that it isn't counted; the matching call after the
            // draws waits for theirs.
            glFinish();
            started = nowMs();
        }
    }

    // The sample covers all passes together and leaves out the blit. Nothing is cleared here
    // between passes or frames, so draw meets whatever colour and depth the last one left.
    for (int pass = 0; pass < std::clamp (draws, 1, 16); ++pass)
        draw (w, h);

    if (useQueries && timed)
    {
        glEndQuery (GL_TIME_ELAPSED);
        head = (head + 1) % 4;
        ++inFlight;
    }
    else if (timed)
    {
        glFinish();
        sample ((float) (nowMs() - started));
    }

    glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, target);
    // Stretches the w x h image to width x height. Linear filtering is allowed for colour only,
    // and depth isn't copied.
    glBlitFramebuffer (0, 0, w, h, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer (GL_FRAMEBUFFER, target);
}

// Returns the offscreen image at its own size, not the blitted one, with rows from the bottom up.
// Without a target the outputs stay untouched; otherwise the caller's read framebuffer is
// restored.
bool TerrainFrame::readPixels (std::vector<std::uint8_t>& out, int& width, int& height) const
{
    if (frameBuffer == 0)
        return false;
    GLint previous = 0;
    glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &previous);
    out.resize ((size_t) targetWidth * (size_t) targetHeight * 4);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, targetWidth, targetHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) previous);
    width = targetWidth;
    height = targetHeight;
    return true;
}

void TerrainFrame::probeTimers()
{
    // Errors left from earlier calls would otherwise make the check below reject working queries.
    drainErrors();
    queriesOn = false;
    if (glGenQueries != nullptr && glGetQueryObjectui64v != nullptr)
    {
        glGenQueries (4, queries.data());
        glBeginQuery (GL_TIME_ELAPSED, queries[0]);
        glEndQuery (GL_TIME_ELAPSED);
        if (glGetError() != GL_NO_ERROR)
        {
            glDeleteQueries (4, queries.data());
            queries = {};
        }
        else
        {
            GLuint64 ignored = 0;
            // Blocks until the result is ready, which costs one wait at build time and leaves slot
            // 0 free for the ring.
            glGetQueryObjectui64v (queries[0], GL_QUERY_RESULT, &ignored);
            queriesOn = true;
        }
    }
    head = inFlight = 0;
    drainErrors();
}

// Timer queries are off afterwards, so a rebuilt scene has to probe again to use them. The average
// time and the counters carry over.
void TerrainFrame::release()
{
    deleteName (frameBuffer, [] (GLsizei n, const GLuint* names) { glDeleteFramebuffers (n, names); });
    deleteName (colour, [] (GLsizei n, const GLuint* names) { glDeleteTextures (n, names); });
    deleteName (depth, [] (GLsizei n, const GLuint* names) { glDeleteRenderbuffers (n, names); });
    for (auto& query : queries)
        deleteName (query, [] (GLsizei n, const GLuint* names) { glDeleteQueries (n, names); });
    targetWidth = targetHeight = 0;
    queriesOn = false;
    head = inFlight = 0;
}
} // namespace worlds
