#pragma once

#include "panel/Catalogue.h"
#include "panel/Setup.h"
#include "panel/Surface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pallon
{
/** The cabinet picker's drawing: the surface over a juce::Graphics and the look it takes from
    its host. Message thread. */
class CabPicker
{
public:
    /** The drawing surface over a juce::Graphics, made on the stack for one paint; it owns
        nothing. */
    class Drawn final : public ui::Graphics
    {
    public:
        explicit Drawn (juce::Graphics& target) : g (target) {}

        void setColour (std::uint32_t argb) override;
        void setGradient (const ui::Gradient& gradient) override;
        void fillRect (const ui::Rect& rect) override;
        void fillRoundedRect (const ui::Rect& rect, float corner) override;
        void drawRoundedRect (const ui::Rect& rect, float corner, float thickness) override;
        void drawLine (float x1, float y1, float x2, float y2, float thickness) override;
        void fillEllipse (const ui::Rect& bounds) override;
        void drawEllipse (const ui::Rect& bounds, float thickness) override;
        /** A move starts a sub-path, a line continues it (from (0, 0) when the path opens with
            one), an arc is the framework's centred arc. Draws nothing while the clip is empty
            or when the path holds no line and no arc. */
        void strokePath (const ui::Path& path, const ui::Stroke& stroke) override;
        void clipTo (const ui::IntRect& rect) override;
        void save() override;
        void restore() override;
        /** Through the host look: its font at the size and its text painter. */
        void drawText (const ui::String& text, const ui::Rect& area, const ui::FontSpec& font, float tracking,
                       std::int32_t justification) override;
        void drawIcon (const ui::String& key, const ui::Rect& area, std::uint32_t argb, float angle,
                       ui::Point pivot) override;

    private:
        juce::Graphics& g;
    };

    /** Dresses the drawing look in the host look: its eleven colours now, and text metrics
        that ask the host look each time they are called. */
    static void useHostLook();

    /** The catalogue's cabinet at the index, drawn at the bottom right of the area (its right
        edge 28 px in) at the scale that fits the catalogue's largest cabinet, inside a layer of
        the opacity. An index outside the catalogue draws nothing. */
    static void paint (juce::Graphics& g, const Panel::Catalogue& catalogue, int index, const Panel::Setup& setup,
                       juce::Rectangle<float> area, float opacity);

    /** The entry filling rect (in the cabinet's own proportions): box, port, drivers, horn and
        the markers of the microphones that are on. */
    static void paintTile (ui::Graphics& g, const Panel::Catalogue& catalogue, const Panel::CabinetEntry& entry,
                           const ui::Rect& rect, const Panel::Setup& setup, float fillOpacity, float markerDiameter);

    /** A horn tweeter centred on the point, at scale pixels per metre. */
    static void paintHorn (ui::Graphics& g, ui::Point centre, float scale, std::uint32_t colour);
};
} // namespace pallon
