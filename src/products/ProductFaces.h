#pragma once

#include "processor/Product.h"

/** What a product's face gives its row: the editor the host opens and the catalogue's face
    record. ProductFaces.cpp makes them from the editors and skins; a build configured
    without faces (QM_PRODUCT_FACES=OFF, the fuzzers', which read states and play but open no
    editor) compiles NoFaces.cpp in its place, and its products offer no editor. */
struct ProductFaceParts
{
    juce::AudioProcessorEditor* (*makeEditor) (AmpProcessor&) = nullptr;
    const ProductFace* face = nullptr;
};

namespace productfaces
{
ProductFaceParts varnel();
ProductFaceParts vintry();
ProductFaceParts corvane();
ProductFaceParts ostrel();
ProductFaceParts kelbry();
ProductFaceParts tamsel();
} // namespace productfaces

/** Whether an amp's main art file is installed: the art lookup's path names an existing file
    that is not a folder. */
bool artIsInstalled (const char* artFolderName, const char* artFileName, const char* artDirVariable);
