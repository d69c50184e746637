#pragma once

/** The flagship's side of the cabinet drawings. */
class CabWindow
{
public:
    /** Dresses the cabinet drawings' host look in the flagship's theme, typeface and tracked
        lettering; calling it again changes nothing further. Message thread. */
    static void useOurLook();
};
