#pragma once

#include "amps/halvor/sky/CraftFiles.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Noise.h"
#include "gl/Gpu.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvor
{
/** A spinning part's rotation (columns, as the instance's) and its translation (km, world). */
struct PartPose
{
    std::array<double, 9> rotation {};
    HalvorView::Vec3 translation;
};

/** Where a spinning part stands at the traffic's clock t: turned about its own +y by its turns
    per second, that axis laid onto the part's axis, the whole carried by the instance. */
PartPose partPose (const HalvorCraft::Instance& instance, const CraftSpec::Part& part, double t);

/** The OpenGL half of the Corvane scene: it draws the view's state, once a frame, at the
    quality level's render scale, accumulates it over frames in a history target, and
    composites it through the window glass into the output, which it copies into the caller's
    frame buffer. It simulates nothing; every moving value comes from the view.

    GL render thread only: build, render, readPixels and release run with the context current
    (release also runs from a failed build). */
class HalvorGl
{
public:
    /** A program and its uniform locations, looked up once per name (−1 cached as well). */
    struct Program
    {
        GLuint id = 0;
        std::unordered_map<std::string, GLint> uniforms;
    };

    /** A picture handed over by the owner: straight-alpha RGBA8, rows top to bottom,
        width · height · 4 bytes. */
    struct Picture
    {
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
    };

    /** The owner's art callables; each may be empty. */
    struct Art
    {
        /** Fills the picture of a cabin layer in a light set (0 clean, 1 dirty, 2 flash); false
            when there is none. */
        std::function<bool (const std::string& name, int set, Picture& out)> loadPicture;
        /** An art file's bytes (a craft mesh), empty when missing. */
        std::function<std::vector<std::uint8_t> (const std::string& name)> readBytes;
        /** An art file's text (a craft description), empty when missing. */
        std::function<std::string (const std::string& name)> readText;
        /** Asked when a layer picture fails; true stops the cabin quietly. */
        std::function<bool()> giveUp;
    };

    /** A colour texture and the frame buffer that has it as colour attachment 0. */
    struct Target
    {
        GLuint texture = 0, frameBuffer = 0;
    };

    /** A mesh in GL: its vertex array, index buffer and vertex buffers (one interleaved, or
        five packed), and the bounding box of its positions (local metres). */
    struct Mesh
    {
        GLuint vertexArray = 0, indexBuffer = 0;
        std::array<GLuint, 5> vertexBuffers {};
        GLsizei indexCount = 0;
        std::array<float, 3> min {}, max {};
    };

    /** A spinning part of a craft kind, as uploaded. */
    struct CraftPart
    {
        int mesh = -1;
        CraftSpec::Part part;
    };

    /** A craft kind in GL: its hull, parts, channel parameters and whether it needs glass. */
    struct CraftSlot
    {
        int hull = -1;
        std::vector<CraftPart> parts;
        std::array<CraftSpec::Vec4, 8> A {}, B {};
        bool hasGlass = false;
        bool loaded = false;
    };

    /** The craft camera: the frame's basis and lens at the ship's plane, with the sky's jitter
        when the craft are not multisampled. */
    struct CraftCamera
    {
        HalvorView::Vec3 right { 1, 0, 0 }, up { 0, 1, 0 }, forward { 0, 0, 1 }, position;
        double tanX = 1, tanY = 1, shear = 0;
        double jitterX = 0, jitterY = 0;
    };

    /** The craft's screen rectangle in craft pixels; any is false when nothing is to be drawn. */
    struct CraftRect
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
    };

    /** The programs in build order. */
    enum ProgramIndex
    {
        sceneProgram,
        resolveProgram,
        glassProgram,
        craftProgram,
        cabinProgram,
        programCount
    };

    static constexpr int layerCount = 13;

    /** One light's layer textures, as drawn (ready) or as they arrive (staging). */
    struct LayerPart
    {
        float scale = 0;
        std::array<GLuint, layerCount> textures {};
        int count = 0; ///< 13 when complete
        std::array<bool, layerCount> received {};
    };

    /** A light set (0 clean, 1 dirty, 2 flash): the part drawn, and the one loading. */
    struct LayerSet
    {
        LayerPart ready, staging;
        bool loading = false;
    };

    /** A set's load as queued for the worker. */
    struct LayerJob
    {
        int set = 0;
        float scale = 0;
        int generation = 0;
    };

    /** A layer as the worker prepared it: premultiplied RGBA8 rows top to bottom, owned by the
        worker, read by the render thread while the worker waits. */
    struct LayerResult
    {
        int set = 0, layer = 0, generation = 0;
        float scale = 0;
        bool ok = false;
        int width = 0, height = 0;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; ///< picture pixels
        int windowX0 = 0, windowY0 = 0, windowX1 = 0, windowY1 = 0;
        bool windowFound = false;
        const std::uint8_t* pixels = nullptr;
    };

    /** A layer's place on the stage, fixed by the first picture that arrives for it. */
    struct Layer
    {
        bool present = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        double centreX = 0, centreY = 0, halfW = 0, halfH = 0;
        int kind = 0; ///< 0 static, 1 the wheel, 2 … 8 dial row + 2
    };

    /** A picture's boxes: box1 (alpha not 0) and, for the dashboard, the see-through window. */
    struct Boxes
    {
        bool any = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool windowFound = false;
        int windowX0 = 0, windowY0 = 0, windowX1 = 0, windowY1 = 0;
    };

    /** One axis's exact-area box weights: for each output, its first input and the weights. */
    struct BoxWeights
    {
        std::vector<int> first;
        std::vector<std::vector<double>> weights;
    };

    explicit HalvorGl (HalvorView& view);
    HalvorGl (HalvorView& view, Art art);
    /** Joins the layer worker if release has not (no GL). */
    ~HalvorGl();
    HalvorGl (const HalvorGl&) = delete;
    HalvorGl& operator= (const HalvorGl&) = delete;

    /** Builds the programs, the quad, the lookup textures and the GPU timer; false with error
        set, everything released. */
    bool build();
    /** Draws a width × height frame (16 converged sub-frames when still) and copies it into
        the target frame buffer at (x, y). Nothing before a build or at a size below 1. */
    void render (int width, int height, GLuint target, int x, int y, bool still);
    /** Deletes every GL object; safe unbuilt, and the object builds again. */
    void release();
    /** The last frame's RGBA8 pixels, rows bottom-up; false when no frame was drawn. */
    bool readPixels (std::vector<std::uint8_t>& bytes, int& width, int& height);

    /** The program's location of the uniform, from its cache. */
    static GLint uniformAt (Program& program, const char* name);

    /** The scene and history targets at sw × sh, the history carried over by a resample when
        it may be blended; false when a target is incomplete. */
    bool ensureSceneTargets (int sw, int sh);
    /** (Re)makes the target's texture as RGBA8 w × h and clears it; whether it is complete.
        The output frame buffer is bound again afterwards. */
    bool makeColourTarget (Target& target, int w, int h);
    /** Clears the bound frame buffer's colour to transparent black, whatever the scissor and
        colour mask, and puts back the clear colour, mask and scissor it found. */
    static void clearBound();
    /** One sub-frame: craft, sky, resolve and glass passes. */
    void drawScene (int width, int height, const HalvorView::Features& features, const HalvorView::Lighting& lighting,
                    int stillIndex, bool still);
    /** Replaces a lookup texture's texels (the build's, or a test's constant ones). */
    void uploadNoise2 (const Texture& t);
    void uploadNoise3 (const Texture& t);
    void uploadGlory (const Texture& t);

    /** The scene's render size for an output size at the view's quality level. */
    std::pair<int, int> renderSize (int width, int height) const;

    /** Describes to the view's craft traffic every kind whose mesh reads as valid; the number
        described. No GL: the drive calls it before any context exists. */
    static int loadMeshes (HalvorView& view, const Art& art);
    /** Uploads every kind not loaded yet whose hull mesh is valid, with its valid parts. */
    void uploadCraftMeshes();
    /** Uploads a mesh in the layout craftInterleaved chooses; the index of the new Mesh. */
    int uploadMesh (const MeshData& mesh);
    /** The craft colour and depth targets at w × h (and their multisampled twin). */
    void ensureCraftTargets (int w, int h);
    /** The sample count from the cap and the context's most; a change remakes the targets. */
    void setCraftSamples (int cap);
    void dropCraftTargets();
    /** The union of the loaded instances' screen boxes, two pixels wider, in the craft target. */
    CraftRect craftRect (const std::vector<HalvorCraft::Instance>& instances, const CraftCamera& camera) const;
    /** The frame camera at the ship's plane, with its jitter only when not multisampled. */
    CraftCamera craftCamera (const HalvorView::CameraFrame& c) const;
    /** The craft pass into the craft target, confined to the old and the new rectangle. */
    void drawCraft (const CraftCamera& camera, const HalvorView::Lighting& lighting);

    /** The 13 layer names in index order. */
    static const std::array<std::string, layerCount>& layerNames();
    static Boxes pictureBoxes (const Picture& picture, int layer);
    static BoxWeights boxFilter (int inputs, int outputs);
    /** The box x0..x1 × y0..y1 of a straight-alpha picture, premultiplied in integers and
        resampled to tw × th into out. */
    static void resampleBox (const Picture& picture, int x0, int y0, int x1, int y1, int tw, int th,
                             std::vector<std::uint8_t>& out);
    /** Prepares layer i of the job (worker thread): loads, boxes, crops, scales. */
    void layerJob (const LayerJob& job, int layer, Picture& picture, std::vector<std::uint8_t>& pixels,
                   LayerResult& result) const;

    void startLayerWorker();
    void stopLayerWorker();
    /** Every frame: the art scale from the output width and the sets the storm needs. */
    void requestLayers (int outputWidth);
    /** Takes one prepared layer, if any (waiting up to 5 s when wait), and uploads it. */
    void pollLayer (bool wait);
    /** While neither the clean nor the dirty set is whole, waits for the one loading. */
    void awaitCabin();
    void requestLayerSet (int set, float scale);
    void dropLayerSet (int set);
    static void clearLayerSet (LayerPart& part);
    void layerWorker();
    void placeLayer (const LayerResult& result);
    /** The cabin pass over the output at W × H. */
    void drawCabin (int width, int height);
    /** Layers on, not failed, and the clean or the dirty set complete. */
    bool layersActive() const;

    HalvorView& view;
    Art art;
    bool layersOn = true;
    /** The frames lie seconds apart (a software renderer): a live frame waits for a whole
        cabin set, as a still does, instead of taking a layer a frame. */
    bool framesApart = false;
    bool seaLodFine = false;
    bool craftInterleaved = false;
    int sceneDraws = 1; ///< sky draws per sub-frame, 1 … 9
    std::string error;
    std::array<Program, programCount> programs;
    GLuint quad = 0, quadBuffer = 0;
    GLuint noise2 = 0, noise3 = 0, gloryTable = 0, corridor = 0;
    std::int64_t corridorTick = -1;
    int maxSamples = 1;
    HalvorView::ViewSettings viewSettings;
    int windowTop = 0, windowBottom = 0;
    bool windowSeen = false;
    Target sceneTarget;
    std::array<Target, 2> history;
    int current = 0;
    int sceneWidth = 0, sceneHeight = 0;
    std::array<Target, 2> scratch;
    int scratchWidth = 0, scratchHeight = 0;
    GLuint output = 0, outputColour = 0;
    int outputWidth = 0, outputHeight = 0;
    int frameCount = 0;
    bool gpuTimerAvailable = false;
    std::array<GLuint, 4> queries {};
    int queryHead = 0, queriesInFlight = 0;
    float gpuMs = -1.0f, lastGpuMs = -1.0f;
    bool queryActive = false;

    std::vector<Mesh> meshes;
    std::array<CraftSlot, HalvorCraft::kindCount> craftSlots;
    int meshUploads = 0; ///< meshes uploaded since construction
    GLuint craftFrameBuffer = 0, craftColour = 0, craftDepth = 0;
    GLuint multisampled = 0, multisampledColour = 0, multisampledDepth = 0;
    Target previousCraft;
    int craftSamples = 1;
    int craftWidth = 0, craftHeight = 0;
    int craftTargetsMade = 0; ///< times the craft targets' storage was given, since construction
    CraftRect rect;           ///< the last drawn rectangle
    bool craftDrawn = false;  ///< the last craft pass drew something
    bool previousCraftValid = false;
    bool craftSeen = false; ///< some slot has been loaded; until then no craft target exists

    /** Tests: the program of this index gets a fragment stage that does not compile. */
    int breakProgram = -1;

    std::array<LayerSet, 3> layerSets;
    std::array<Layer, layerCount> layers;
    bool layerStarted = false, quietStop = false, layersFailed = false, pbo = false;
    float artScale = 0, displayScale = 1;
    std::array<double, 3> lastNeeded { -1e9, -1e9, -1e9 };
    std::array<bool, 3> kept {};
    int layerUploads = 0; ///< layer textures uploaded since construction
    /** The steady clock in seconds (tests step their own). */
    std::function<double()> clock;
    /** Starts the worker's thread; it may throw, as std::thread does when none can be made. */
    std::function<std::thread (std::function<void()>)> startThread;

private:
    bool buildProgram (ProgramIndex index, const char* vertexName, const char* fragmentName, const char* label,
                       std::span<const gpu::Attribute> attributes = {});
    void makeTextures();
    void resetGlState();
    void beginGpuTimer();
    void endGpuTimer();
    void deleteTarget (Target& t);
    void deleteMeshes();
    void dropMultisampled();
    void craftUniforms (Program& p, const CraftCamera& c, const HalvorView::Lighting& l);
    void drawMesh (Program& p, const CraftSlot& slot, int mesh, const std::array<double, 9>& rotation,
                   const HalvorView::Vec3& position, const HalvorCraft::Instance& in, double jet, int pass,
                   const CraftCamera& c);
    std::thread layerThread;
    std::mutex layerMutex;
    std::condition_variable layerWake;
    std::vector<LayerJob> layerQueue;
    std::array<int, 3> layerGeneration {};
    const LayerResult* mailbox = nullptr;
    bool resultReady = false, layerStop = false;

    void skyUniforms (Program& p, const HalvorView::CameraFrame& c, const HalvorView::Features& f, const HalvorView::Lighting& l,
                      int sw, int sh);
};
} // namespace halvor
