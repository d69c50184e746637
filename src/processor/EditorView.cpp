/*
 * Answers an editor panel's questions by passing each one to the processor or its chain, keeping
 * no copies, so every call sees the current state. The bodies live here because they need the full
 * AmpProcessor class, which the header only declares.
 */
#include "processor/EditorView.h"

#include "processor/AmpProcessor.h"

const Product& EditorView::product() const noexcept { return processor_->product(); }
// The const covers only the view's pointer, so the tree comes back writable.
juce::AudioProcessorValueTreeState& EditorView::parameters() const noexcept { return processor_->parameters(); }
bool EditorView::hasBlock (int n) const noexcept { return processor_->hasBlock (n); }
bool EditorView::blockRuns (int n) const noexcept { return processor_->blockRuns (n); }
int EditorView::workChannelCount() const noexcept { return processor_->workChannelCount(); }
double EditorView::sampleRate() const noexcept { return processor_->preparedRate(); }
int EditorView::preparedBlockSize() const noexcept { return processor_->preparedBlockSize(); }
chain::Meters& EditorView::meters() const noexcept { return processor_->chain().meters(); }
chain::LoadMeters& EditorView::loadMeters() const noexcept { return processor_->chain().loads(); }
float EditorView::hostTempo() const noexcept { return processor_->hostTempo(); }
bool EditorView::isStandalone() const noexcept { return processor_->wrapperType == juce::AudioProcessor::wrapperType_Standalone; }
Workspace& EditorView::workspace() const noexcept { return processor_->workspace(); }
float EditorView::inputReference() const noexcept { return processor_->inputReference(); }
// Const as well, yet each call starts a new measuring span: two panels polling it would split the
// peaks between them.
std::pair<float, float> EditorView::takeSceneLevels() const noexcept { return processor_->takeSceneLevels(); }
juce::String EditorView::loadProblem() const { return processor_->loadProblem(); }
