// The Corvane cabin: its layer pictures prepared on a worker thread and uploaded one a frame,
// placed on the stage, and drawn over the sky with the storm's and the lightning's light.
#include "amps/halvor/gl/HalvorGl.h"
#include "amps/halvor/sky/Cockpit.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Textures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace juce::gl;

namespace halvor
{
namespace
{
// Stage units are the cabin's common measure. The layer pictures hold two pixels per stage unit,
// which is why sizes in picture pixels are halved in placeLayer and art scales are halved in
// layerJob.
constexpr double stageW = 1672.0;
constexpr double pi = 3.14159265358979323846;

// Compares art scales, which requestLayers makes multiples of 1/8, so the tolerance cannot confuse
// two neighbouring steps.
bool near (float a, float b)
{
    return std::abs (a - b) <= 0.001f;
}

// Touches the shared queue without locking, so the caller must hold layerMutex.
void removeJobsOf (std::vector<HalvorGl::LayerJob>& queue, int set)
{
    queue.erase (std::remove_if (queue.begin(), queue.end(), [set] (const HalvorGl::LayerJob& j) { return j.set == set; }),
                 queue.end());
}

void freeScratch (HalvorGl::Picture& picture, std::vector<std::uint8_t>& pixels)
{
    // Large vectors come straight from the system's pages and go back to them here.
    std::vector<std::uint8_t>().swap (picture.pixels);
    // Swapping with an empty temporary gives up the capacity too, which clear() would keep.
    std::vector<std::uint8_t>().swap (pixels);
    picture.width = picture.height = 0;
}
} // namespace

// Needs no GL context, and so deletes no textures. The flag is set under the mutex so that the
// worker cannot test it, miss the notification and then sleep for good. After stopLayerWorker the
// thread is no longer joinable and the join is skipped.
HalvorGl::~HalvorGl()
{
    {
        std::lock_guard lock (layerMutex);
        layerStop = true;
        resultReady = false;
    }
    layerWake.notify_all();
    if (layerThread.joinable())
        layerThread.join();
}

// The index is the contract here: layerJob, placeLayer and drawCabin test 0, 1, 3 to 9 and 11 to
// 12 directly, and layer 3 + r belongs to row r of dials. Reordering the names means changing
// those tests and the draw order. The worker calls this too, which the once-only initialisation of
// a function's static allows.
const std::array<std::string, HalvorGl::layerCount>& HalvorGl::layerNames()
{
    static const std::array<std::string, layerCount> names = [] {
        std::array<std::string, layerCount> n;
        n[0] = "dashboard";
        n[1] = "wheel";
        n[2] = "front";
        for (std::size_t r = 0; r < 7; ++r)
            n[3 + r] = std::string ("needle_") + dials[r].name;
        n[10] = "glass";
        n[11] = std::string ("drum_") + drums[0].name;
        n[12] = std::string ("drum_") + drums[1].name;
        return n;
    }();
    return names;
}

// The corners are inclusive, so a box is x1 - x0 + 1 pixels wide. Only layer 0 passes the drum
// windows on and reports a see-through window.
HalvorGl::Boxes HalvorGl::pictureBoxes (const Picture& picture, int layer)
{
    Boxes b;
    const auto windows = drumWindows ((double) picture.width);
    const auto found = alphaBounds (picture.pixels.data(), picture.width, picture.height,
                                    layer == 0 ? std::span<const Rect> (windows) : std::span<const Rect>());
    if (! found.opaque.empty)
    {
        b.any = true;
        b.x0 = found.opaque.x0;
        b.y0 = found.opaque.y0;
        b.x1 = found.opaque.x1;
        b.y1 = found.opaque.y1;
    }
    if (layer == 0 && ! found.seeThrough.empty)
    {
        b.windowFound = true;
        b.windowX0 = found.seeThrough.x0;
        b.windowY0 = found.seeThrough.y0;
        b.windowX1 = found.seeThrough.x1;
        b.windowY1 = found.seeThrough.y1;
    }
    return b;
}

// Output k covers the input span from k·m/n to (k + 1)·m/n, and each input weighs by the share of
// that span it fills, so the weights of an output sum to 1. For 5 inputs and 2 outputs the span is
// 2.5: output 0 starts at input 0 with 0.4, 0.4, 0.2, and output 1 starts at input 2 with 0.2,
// 0.4, 0.4. With no inputs, each output gets an empty weight list.
HalvorGl::BoxWeights HalvorGl::boxFilter (int m, int n)
{
    BoxWeights out;
    out.first.assign ((std::size_t) std::max (0, n), 0);
    out.weights.assign ((std::size_t) std::max (0, n), {});
    if (m <= 0 || n <= 0)
        return out;
    const double b = (double) m / n;
    for (int k = 0; k < n; ++k)
    {
        const double lo = k * b, hi = (k + 1) * b;
        // The product for hi can round to just above m, and ceil would then name an input past the
        // end, hence the cap at m.
        const int j0 = (int) std::floor (lo), j1 = std::min ((int) std::ceil (hi), m) - 1;
        auto& w = out.weights[(std::size_t) k];
        int first = -1;
        for (int j = j0; j <= j1; ++j)
        {
            const double overlap = std::min (j + 1.0, hi) - std::max ((double) j, lo);
            // Slivers left by rounding are dropped. first is taken from the first weight kept, so
            // it stays in step with the list.
            if (overlap <= 1e-9)
                continue;
            if (first < 0)
                first = j;
            w.push_back (overlap / b);
        }
        out.first[(std::size_t) k] = std::max (first, 0);
    }
    return out;
}

// Colour is multiplied by alpha before averaging, so the hidden colour of transparent pixels
// cannot bleed into edges. An opaque red pixel averaged evenly with a transparent white one gives
// red 128, green 0, blue 0, alpha 128. The box must lie inside the picture, as nothing here checks
// it.
void HalvorGl::resampleBox (const Picture& picture, int x0, int y0, int x1, int y1, int tw, int th, std::vector<std::uint8_t>& out)
{
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    out.resize ((std::size_t) tw * (std::size_t) th * 4);
    const std::uint8_t* src = picture.pixels.data();
    const std::size_t stride = (std::size_t) picture.width * 4;
    const auto premultiplied = [&] (int x, int y, int c) -> int {
        const std::uint8_t* p = src + (std::size_t) y * stride + (std::size_t) x * 4;
        // Adding 127 before dividing by 255 rounds to the nearest integer: 200 at alpha 128 gives
        // 25727 / 255 = 100.
        return c == 3 ? p[3] : (p[c] * p[3] + 127) / 255;
    };
    // At equal sizes each output would be one input with weight 1, so the filter is skipped.
    if (tw == bw && th == bh)
    {
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                for (int c = 0; c < 4; ++c)
                    out[((std::size_t) y * (std::size_t) tw + (std::size_t) x) * 4 + (std::size_t) c] = (std::uint8_t) premultiplied (x0 + x, y0 + y, c);
        return;
    }
    const auto cols = boxFilter (bw, tw), rows = boxFilter (bh, th);
    for (int ky = 0; ky < th; ++ky)
    {
        const auto& wy = rows.weights[(std::size_t) ky];
        const int fy = rows.first[(std::size_t) ky];
        for (int kx = 0; kx < tw; ++kx)
        {
            const auto& wx = cols.weights[(std::size_t) kx];
            const int fx = cols.first[(std::size_t) kx];
            double sum[4] {};
            for (std::size_t j = 0; j < wy.size(); ++j)
                for (std::size_t i = 0; i < wx.size(); ++i)
                {
                    // The filter is separable: the product of a row and a column weight is the
                    // pixel's share of the output's area, and these shares sum to 1 as well.
                    const double w = wy[j] * wx[i];
                    const int x = x0 + fx + (int) i, y = y0 + fy + (int) j;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * premultiplied (x, y, c);
                }
            std::uint8_t* o = out.data() + ((std::size_t) ky * (std::size_t) tw + (std::size_t) kx) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = (std::uint8_t) std::min (255.0, std::floor (sum[c] + 0.5));
        }
    }
}

// Runs without layerMutex, so it must keep to the job, the art callables and the worker's own
// buffers. There are three outcomes: ok false for a missing or malformed picture, ok true with
// width 0 for a wholly transparent one, and ok true with pixels. The pixels pointer aims into the
// caller's vector and holds only until the next call.
void HalvorGl::layerJob (const LayerJob& job, int i, Picture& picture, std::vector<std::uint8_t>& pixels,
                         LayerResult& result) const
{
    result = {};
    result.set = job.set;
    result.layer = i;
    result.generation = job.generation;
    result.scale = job.scale;
    const bool loaded = art.loadPicture && art.loadPicture (layerNames()[(std::size_t) i], job.set, picture);
    // The byte count must match exactly, because the scans and the resampling index by width and
    // height without bounds checks.
    if (! loaded || picture.width <= 0 || picture.height <= 0
        || picture.pixels.size() != (std::size_t) picture.width * (std::size_t) picture.height * 4)
        return;
    result.ok = true;
    const Boxes b = pictureBoxes (picture, i);
    if (i == 0 && b.windowFound)
    {
        result.windowFound = true;
        result.windowX0 = b.windowX0;
        result.windowY0 = b.windowY0;
        result.windowX1 = b.windowX1;
        result.windowY1 = b.windowY1;
    }
    // A blank picture is no failure: pollLayer counts it as received and makes no texture, and
    // drawCabin skips the layer.
    if (! b.any)
        return;
    int x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    if (i == 1 || (i >= 3 && i <= 9))
    {
        // Drawn with the pivot at the picture's centre, so the box keeps it centred.
        const int w = picture.width, h = picture.height;
        // The box grows on its shorter side until both margins match. In a picture 100 wide, a box
        // from 30 to 80 has margins 30 and 19, so it becomes 19 to 80, whose middle is the
        // picture's own.
        x0 = std::min (x0, w - 1 - x1);
        y0 = std::min (y0, h - 1 - y1);
        x1 = w - 1 - x0;
        y1 = h - 1 - y0;
    }
    result.x0 = x0;
    result.y0 = y0;
    result.x1 = x1;
    result.y1 = y1;
    // job.scale is output pixels per stage unit and the picture has two per unit, so scale 1
    // halves it and a box 62 wide becomes 31. The cap at 1 means that a picture is never enlarged.
    const double f = std::min (1.0, (double) job.scale / 2.0);
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    int tw = bw, th = bh;
    if (f < 0.999)
    {
        // A very thin box could round to 0 texels, which would read as a blank layer, so at least
        // one is kept.
        tw = std::max (1, (int) std::lround (bw * f));
        th = std::max (1, (int) std::lround (bh * f));
    }
    resampleBox (picture, x0, y0, x1, y1, tw, th, pixels);
    result.width = tw;
    result.height = th;
    // Taken after resampleBox, whose resize may move the vector's storage.
    result.pixels = pixels.data();
}

// Without a picture loader no thread is made and layerStarted stays false, which turns
// requestLayers and awaitCabin into no-ops.
void HalvorGl::startLayerWorker()
{
    if (! art.loadPicture || layerStarted)
        return;
    const char* upload = std::getenv ("HALVOR_LAYER_UPLOAD");
    pbo = upload != nullptr && std::strcmp (upload, "pbo") == 0;
    {
        // Cleared before the thread exists: a stop flag left by stopLayerWorker would end the new
        // worker at once.
        std::lock_guard lock (layerMutex);
        layerStop = false;
        resultReady = false;
        mailbox = nullptr;
    }
    // Without a thread the cabin is left to the owner's CPU drawing rather than ending the host.
    try
    {
        auto body = [this] { layerWorker(); };
        layerThread = startThread ? startThread (body) : std::thread (body);
        layerStarted = true;
    }
    catch (const std::exception&)
    {
        layersFailed = true;
    }
}

// Render thread with the context current, since the sets' textures are deleted. The join waits for
// a picture the worker is in the middle of loading. Layer places and quietStop are left as they
// are, while the rest returns to its starting state so that the worker can be started again.
void HalvorGl::stopLayerWorker()
{
    {
        std::lock_guard lock (layerMutex);
        layerStop = true;
        resultReady = false;
        mailbox = nullptr;
        layerQueue.clear();
    }
    layerWake.notify_all();
    if (layerThread.joinable())
        layerThread.join();
    for (auto& s : layerSets)
    {
        clearLayerSet (s.ready);
        clearLayerSet (s.staging);
        s.loading = false;
    }
    artScale = 0;
    layerStarted = false;
    layersFailed = false;
    kept = {};
    lastNeeded = { -1e9, -1e9, -1e9 };
}

void HalvorGl::requestLayers (int width)
{
    if (! layerStarted || layersFailed || quietStop)
        return;
    displayScale = (float) (width / stageW);
    // Rounds up to the next 1/8, so the art is not coarser than the screen within the limits:
    // width 1400 gives 0.837, hence 0.875. Subtracting 0.001 keeps an exact step from being pushed
    // up to the next.
    const float wanted = std::clamp ((float) (std::ceil (displayScale * 8.0 - 0.001) / 8.0), 0.25f, 2.0f);
    // A larger scale is taken at once, a smaller one only below 0.8 of the present one, so
    // dragging a window's edge does not reload the art at each step. From 1, a wish for 0.875
    // changes nothing and 0.75 does.
    if (artScale <= 0 || wanted > artScale + 0.001f || wanted < 0.8f * artScale)
        artScale = wanted;

    const double storm = std::clamp (view.state.storm, 0.0, 1.0);
    const int stormOn = view.state.stormOn;
    const double now = clock ? clock()
                             : std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    // Between the two ends of the storm both the clean and the dirty set are needed, since
    // drawCabin mixes them. stormOn asks for a set before the storm's value has moved. The flash
    // set is needed at all times.
    const std::array<bool, 3> needed { storm < 0.999 || stormOn == 0, storm > 0.001 || stormOn == 1, true };
    for (std::size_t s = 0; s < 3; ++s)
    {
        if (needed[s])
        {
            lastNeeded[s] = now;
            kept[s] = true;
        }
        else
            kept[s] = kept[s] && now - lastNeeded[s] < 4.0;
    }
    for (int s = 0; s < 3; ++s)
    {
        LayerSet& set = layerSets[(std::size_t) s];
        if (kept[(std::size_t) s])
        {
            // A whole set at an old scale counts as incomplete here but stays in ready, so it goes
            // on being drawn while its replacement gathers in staging.
            const bool complete = set.ready.count == layerCount && near (set.ready.scale, artScale);
            const bool coming = set.loading && near (set.staging.scale, artScale);
            if (! complete && ! coming)
                requestLayerSet (s, artScale);
        }
        else if (set.loading || set.ready.count > 0)
            dropLayerSet (s);
    }
}

// Raising the generation makes anything the worker still has in hand for this set stale, and
// removing the old job leaves at most one queued per set. The ready textures are not touched.
void HalvorGl::requestLayerSet (int s, float scale)
{
    LayerSet& set = layerSets[(std::size_t) s];
    clearLayerSet (set.staging);
    set.staging.scale = scale;
    set.loading = true;
    {
        std::lock_guard lock (layerMutex);
        layerGeneration[(std::size_t) s] += 1;
        removeJobsOf (layerQueue, s);
        layerQueue.push_back ({ s, scale, layerGeneration[(std::size_t) s] });
    }
    layerWake.notify_all();
}

// Unlike requestLayerSet this also deletes the textures being drawn. The new generation keeps a
// layer already in the mailbox from being uploaded afterwards.
void HalvorGl::dropLayerSet (int s)
{
    {
        std::lock_guard lock (layerMutex);
        layerGeneration[(std::size_t) s] += 1;
        removeJobsOf (layerQueue, s);
    }
    LayerSet& set = layerSets[(std::size_t) s];
    clearLayerSet (set.ready);
    clearLayerSet (set.staging);
    set.loading = false;
}

// Needs the context current. Resetting the part zeroes its names, so clearing twice deletes
// nothing twice.
void HalvorGl::clearLayerSet (LayerPart& part)
{
    for (auto& t : part.textures)
        if (t != 0)
            glDeleteTextures (1, &t);
    part = {};
}

// Hands layers over one at a time: it publishes a pointer to its own result, then sleeps until the
// render thread clears resultReady, so one set of scratch buffers serves all layers. The mutex is
// held except while a layer is prepared.
void HalvorGl::layerWorker()
{
    Picture picture;
    std::vector<std::uint8_t> pixels;
    LayerResult result;
    std::unique_lock lock (layerMutex);
    for (;;)
    {
        layerWake.wait (lock, [this] { return layerStop || ! layerQueue.empty(); });
        if (layerStop)
            break;
        // Copied, not referenced, because the entry is erased and the render thread may change the
        // queue while the lock is released.
        const LayerJob job = layerQueue.front();
        layerQueue.erase (layerQueue.begin());
        for (int i = 0; i < layerCount; ++i)
        {
            // Checked before each layer, so a dropped or replaced load costs at most the picture
            // in progress.
            if (layerStop || job.generation != layerGeneration[(std::size_t) job.set])
                break;
            // Loading and scaling are the slow part. Holding the lock through them would stall the
            // render thread in pollLayer.
            lock.unlock();
            layerJob (job, i, picture, pixels, result);
            lock.lock();
            if (layerStop)
                break;
            mailbox = &result;
            resultReady = true;
            layerWake.notify_all();
            // result and pixels must not change until the render thread has finished reading them.
            // Even a stale result has to be acknowledged, or the worker would stay here.
            layerWake.wait (lock, [this] { return ! resultReady || layerStop; });
            mailbox = nullptr;
        }
        if (layerStop)
            break;
        // The buffers are kept from one queued job to the next and given back only when the worker
        // is about to idle.
        if (layerQueue.empty())
            freeScratch (picture, pixels);
    }
    mailbox = nullptr;
    lock.unlock();
    freeScratch (picture, pixels);
}

// Holds the lock through the upload, since the pixels belong to the worker. Each path past the
// mailbox test must end in done(), which lets the worker go on.
void HalvorGl::pollLayer (bool wait)
{
    std::unique_lock lock (layerMutex);
    if (wait)
        layerWake.wait_for (lock, std::chrono::seconds (5), [this] { return resultReady || layerStop; });
    if (! resultReady || mailbox == nullptr)
        return;
    const LayerResult& r = *mailbox;
    // After this runs the worker may overwrite the result, so r must not be read again.
    const auto done = [&] {
        resultReady = false;
        lock.unlock();
        layerWake.notify_all();
    };
    LayerSet& set = layerSets[(std::size_t) r.set];
    const auto layer = (std::size_t) r.layer;
    // Results of an older generation, of a set no longer loading, or of a layer already received
    // are dropped but still acknowledged.
    if (r.generation != layerGeneration[(std::size_t) r.set] || ! set.loading || set.staging.received[layer])
        return done();
    if (! r.ok)
    {
        // giveUp is called with layerMutex held, and that mutex is not recursive, so the callable
        // must not reach a method that locks it. On true the load is abandoned with layersFailed
        // left false; otherwise layersFailed turns the cabin off through layersActive.
        if (art.giveUp && art.giveUp())
        {
            quietStop = true;
            layerGeneration[(std::size_t) r.set] += 1;
            removeJobsOf (layerQueue, r.set);
            clearLayerSet (set.staging);
            set.loading = false;
            return done();
        }
        layersFailed = true;
    }
    // Placed before the comparison below, so the first picture of a layer matches itself.
    placeLayer (r);
    const Layer& placed = layers[layer];
    // All light sets share one rectangle per layer. A picture with another box would be stretched
    // over the wrong area, so it gets no texture, and drawCabin uses the base set's in its place
    // when it was meant for mixing.
    if (r.ok && r.width >= 1 && r.x0 == placed.x0 && r.y0 == placed.y0 && r.x1 == placed.x1 && r.y1 == placed.y1)
    {
        GLuint texture = 0;
        glActiveTexture (GL_TEXTURE7);
        glGenTextures (1, &texture);
        glBindTexture (GL_TEXTURE_2D, texture);
        glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
        const auto bytes = (GLsizeiptr) r.width * r.height * 4;
        if (pbo)
        {
            GLuint buffer = 0;
            glGenBuffers (1, &buffer);
            // While this buffer is bound, glTexImage2D reads its last argument as an offset, so
            // nullptr means the buffer's start. It must be unbound before any upload from memory.
            glBindBuffer (GL_PIXEL_UNPACK_BUFFER, buffer);
            glBufferData (GL_PIXEL_UNPACK_BUFFER, bytes, r.pixels, GL_STREAM_DRAW);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, r.width, r.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindBuffer (GL_PIXEL_UNPACK_BUFFER, 0);
            glDeleteBuffers (1, &buffer);
        }
        else
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, r.width, r.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.pixels);
        // Art clearly finer than the screen needs mipmaps to shrink without shimmer: art scale 1
        // at display scale 0.76 exceeds 0.95 and gets them, at 0.9 it does not.
        if (r.scale > 1.25f * displayScale)
        {
            glGenerateMipmap (GL_TEXTURE_2D);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        }
        else
        {
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture (GL_TEXTURE_2D, 0);
        glActiveTexture (GL_TEXTURE0);
        // Empties GL's error queue, so that nothing raised up to here turns up at a later check.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        set.staging.textures[layer] = texture;
        ++layerUploads;
    }
    // Blank and mismatched layers count as well, so a set can be complete with some textures 0.
    set.staging.received[layer] = true;
    if (++set.staging.count == layerCount)
    {
        clearLayerSet (set.ready);
        set.ready.scale = set.staging.scale;
        set.ready.textures = set.staging.textures;
        set.ready.count = layerCount;
        // Assigned rather than passed to clearLayerSet, which would delete the textures that ready
        // has just taken over.
        set.staging = {};
        set.loading = false;
    }
    done();
}

// At most 27 polls, two sets of 13 and one over, each waiting up to five seconds.
void HalvorGl::awaitCabin()
{
    // A layer a frame takes thirteen frames, on a software renderer half a minute, while the
    // owner draws the cabin on the CPU. The flash set ahead in the queue is taken on the way;
    // once a set is whole the rest follow a layer a frame.
    for (int i = 0; i < 2 * layerCount + 1 && layersOn && layerStarted && ! layersFailed && ! quietStop && ! layersActive(); ++i)
    {
        // The flash set alone cannot make the cabin active, so with neither base set on its way
        // further waiting is pointless.
        if (! layerSets[0].loading && ! layerSets[1].loading)
            break;
        pollLayer (true);
    }
}

void HalvorGl::placeLayer (const LayerResult& r)
{
    if (r.windowFound)
    {
        // Picture rows become stage rows at two to one, with a margin of 4 and the bottom rounded
        // outwards. Rows 101 to 900 give 50 - 4 = 46 and 451 + 4 = 455.
        const int d = std::max (0, r.windowY0 / 2 - 4);
        const int c = std::min (941, (r.windowY1 + 2) / 2 + 4);
        // Each light set's dashboard reports the window again, and only a real change may throw
        // the sky's history away.
        if (! windowSeen || d != windowTop || c != windowBottom)
        {
            windowSeen = true;
            windowTop = d;
            windowBottom = c;
            viewSettings.left = 0;
            viewSettings.width = 1;
            viewSettings.mode = 2;
            viewSettings.top = d / 941.0;
            viewSettings.height = (c - d) / 941.0;
            // The sky is composed anew for the new window.
            viewSettings.historyValid = false;
            viewSettings.previousValid = false;
        }
    }
    Layer& l = layers[(std::size_t) r.layer];
    // The first usable picture fixes the place for good; failed and blank ones leave it open for a
    // later set.
    if (! r.ok || r.width <= 0 || l.present)
        return;
    l.present = true;
    l.x0 = r.x0;
    l.y0 = r.y0;
    l.x1 = r.x1;
    l.y1 = r.y1;
    // Two picture pixels per stage unit, and half of the extent, make the divisor 4. A box from 19
    // to 80 has half width 62 / 4 = 15.5 and centre 100 / 4 = 25.
    l.halfW = (r.x1 - r.x0 + 1) / 4.0;
    l.halfH = (r.y1 - r.y0 + 1) / 4.0;
    l.centreX = (r.x0 + r.x1 + 1) / 4.0;
    l.centreY = (r.y0 + r.y1 + 1) / 4.0;
    l.kind = 0;
    // Turning layers are centred on their pivot on the stage, not on where their box lay in the
    // picture. This relies on layerJob having made the box symmetric about the picture's centre.
    if (r.layer == 1)
    {
        l.kind = 1;
        l.centreX = 836;
        l.centreY = 577;
    }
    else if (r.layer >= 3 && r.layer <= 9)
    {
        const auto row = (std::size_t) (r.layer - 3);
        l.kind = (int) row + 2;
        l.centreX = dials[row].pivotX;
        l.centreY = dials[row].pivotY;
    }
    else if (r.layer >= 11)
    {
        // Both the place and the size of a drum come from the table, so its picture's box serves
        // only the comparison in pollLayer.
        const Drum& drum = drums[(std::size_t) (r.layer - 11)];
        l.centreX = drum.centreX;
        l.centreY = drum.centreY;
        l.halfW = drum.width / 2;
        l.halfH = drum.height / 2;
    }
}

bool HalvorGl::layersActive() const
{
    return layersOn && ! layersFailed
           && (layerSets[0].ready.count == layerCount || layerSets[1].ready.count == layerCount);
}

void HalvorGl::drawCabin (int W, int H)
{
    const double storm = std::clamp (view.state.storm, 0.0, 1.0);
    const double glow = view.glow();
    const auto complete = [this] (int s) { return layerSets[(std::size_t) s].ready.count == layerCount; };
    int base = storm > 0.999 ? 1 : 0;
    // When the wanted set is not whole the other stands in. If neither is, all texture names are 0
    // and no layer is drawn.
    if (! complete (base))
        base = 1 - base;
    // The dirty set is blended over a clean base only: at storm 0.4 with both whole the mix is
    // 0.4, while on a dirty base it is 0.
    const double mixDirty = base == 0 && complete (1) && storm >= 0.001 && storm <= 0.999 ? storm : 0.0;
    const double mixFlash = complete (2) && glow > 0.001 ? glow : 0.0;

    Program& p = programs[cabinProgram];
    glBindFramebuffer (GL_FRAMEBUFFER, output);
    glViewport (0, 0, W, H);
    glUseProgram (p.id);
    glBindVertexArray (quad);
    glEnable (GL_BLEND);
    // The texels are premultiplied, so the source factor is one; multiplying by alpha again would
    // darken the edges.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniform2f (uniformAt (p, "uStage"), (float) stageWidth, (float) stageHeight);
    glUniform1i (uniformAt (p, "uClean"), 0);
    glUniform1i (uniformAt (p, "uDirty"), 1);
    glUniform1i (uniformAt (p, "uFlash"), 2);
    glUniform2f (uniformAt (p, "uMix"), (float) mixDirty, (float) mixFlash);

    // Back to front, as each layer blends over those before it: the drums lie behind the
    // dashboard, and the glass comes last.
    static constexpr int order[layerCount] { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    for (const int i : order)
    {
        const auto k = (std::size_t) i;
        const Layer& l = layers[k];
        const GLuint tex0 = layerSets[(std::size_t) base].ready.textures[k];
        if (! l.present || tex0 == 0)
            continue;
        const GLuint dirty = layerSets[1].ready.textures[k], flash = layerSets[2].ready.textures[k];
        // A layer without its own dirty or flash texture repeats the base one, so all three
        // samplers have a texture bound.
        const GLuint tex1 = mixDirty > 0 && dirty != 0 ? dirty : tex0;
        const GLuint tex2 = mixFlash > 0 && flash != 0 ? flash : tex0;
        double theta = 0;
        if (l.kind == 1)
            theta = view.needle;
        else if (l.kind >= 2 && l.kind <= 8)
            theta = dialAngle (l.kind - 2, view.gauge (l.kind - 2));
        // Degrees to radians: 90 / 57.2958 = 1.5708.
        const double radians = theta / 57.29577951308232;
        glUniform4f (uniformAt (p, "uRect"), (float) l.centreX, (float) l.centreY, (float) l.halfW, (float) l.halfH);
        glUniform2f (uniformAt (p, "uRot"), (float) math::cos (radians), (float) math::sin (radians));
        const bool drum = i >= 11;
        if (drum)
        {
            const double position = i == 11 ? view.drums.letter.position : view.drums.sharp.position;
            glUniform4f (uniformAt (p, "uDrum"), (float) position, 8.0f, (float) (2.0 * l.halfH / (128.0 / pi)),
                         (float) (4.0 / pi));
        }
        else
            glUniform4f (uniformAt (p, "uDrum"), 0, 0, 0, 0);
        const GLuint textures[3] { tex0, tex1, tex2 };
        for (int u = 0; u < 3; ++u)
        {
            glActiveTexture ((GLenum) (GL_TEXTURE0 + u));
            glBindTexture (GL_TEXTURE_2D, textures[u]);
            // Uploads clamp at the edges, but a drum's strip has to run on from its end to its
            // start as it turns. The setting belongs to the texture object, not to the unit.
            if (drum)
                glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
    // Counts down so that unit 0 is the active one afterwards, as pollLayer also leaves it.
    for (int u = 2; u >= 0; --u)
    {
        glActiveTexture ((GLenum) (GL_TEXTURE0 + u));
        glBindTexture (GL_TEXTURE_2D, 0);
    }
    glDisable (GL_BLEND);
}
} // namespace halvor
