#pragma once

#include <functional>
#include <vector>

namespace halvor
{
/** The craft traffic around the viewer's ship. What it is handed of the ship each frame is
    here; the traffic itself joins with its own simulation. */
class HalvorCraft
{
public:
    /** The viewer's ship as the traffic plans and dodges around it. */
    struct Ship
    {
        double x = 0, y = 0, z = 0;
        double heading = 0;
        double speed = 0.034;
        double deckHeight = -1.25;
        bool hasCourse = false;
        double coursePointX = 0, coursePointZ = 0;
        double courseSin = 0, courseCos = 1;
        int courseSense = 1;
        bool turnKnown = false;
        double turnRate = 0, turnDemand = 0;
        double turnTimeConstant = 0.7;
        /** Poses ahead at equal steps, four doubles each: seconds from now, x, z, heading. */
        std::function<std::vector<double>()> track;
    };
};
} // namespace halvor
