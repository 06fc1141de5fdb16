/*
 * Wraps a framebuffer with one colour and one combined depth and stencil renderbuffer, so that a
 * frame can be drawn off screen and read back as image bytes. create has to succeed before bind
 * and readPixels are of use, and the destructor gives the GL names back. Every step that touches
 * GL acts on the context that is current.
 */
#include <GLES3/gl3.h>

#include "engine/render/gl/renderer.h"

namespace ld {

RenderTarget::~RenderTarget() {
    // A target whose create never ran, or stopped at its size check, still holds zeros, so
    // destroying it makes no GL call and needs no context.
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
}

bool RenderTarget::create(int w, int h, std::string& error) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) {
        error = "offscreen size " + std::to_string(w) + "x" + std::to_string(h) + " is not possible (at most " +
                std::to_string(maxSize) + ")";
        return false;
    }
    width_ = w;
    height_ = h;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // The check examines the bound framebuffer, so it comes before the unbinding, which then
    // happens on success and failure alike.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "offscreen framebuffer incomplete (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

void RenderTarget::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

std::vector<std::uint8_t> RenderTarget::readPixels() const {
    const auto w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
    // With h = 3, output row 0 is copied from GL row 2 and output row 2 from GL row 0.
    std::vector<std::uint8_t> px(w * h * 4), out(w * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom first; images top first.
    for (std::size_t y = 0; y < h; ++y)
        std::copy(px.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * w * 4),
                  px.begin() + static_cast<std::ptrdiff_t>((h - y) * w * 4),
                  out.begin() + static_cast<std::ptrdiff_t>(y * w * 4));
    return out;
}

} // namespace ld
