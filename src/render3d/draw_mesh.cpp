// The renderer's drawing entry: projects a mesh, selects and culls its faces,
// and hands each one to the triangle routines, with the halo pass of
// DRAW_GOURAUD_HALO.
#include "render3d/rasterizer.h"
#include "render3d/transform.h"

namespace {

// A face's corners after the offset of DRAW_GOURAUD_HALO: copies, since the
// offset and the halo must not change the mesh.
struct FaceCopy {
    MeshVertex corner[3];
};

bool faceSelected(int32_t index, int32_t faceSkip) {
    return faceSkip == 1 || index % faceSkip != 0;
}

void offsetFace(FaceCopy& f, int32_t offsetX, int32_t offsetY) {
    for (MeshVertex& v : f.corner) {
        v.screenX += offsetX;
        v.screenY += offsetY;
    }
}

// Enlarges the face about the point where the object's origin is drawn and
// pushes it back, so the coloured face hides all of it but a rim.
void makeHalo(FaceCopy& f, int32_t offsetX, int32_t offsetY) {
    const int32_t originX = offsetX + SCREEN_CENTER_X;
    const int32_t originY = offsetY + SCREEN_CENTER_Y;
    for (MeshVertex& v : f.corner) {
        v.screenX =
            originX + static_cast<int32_t>(HALO_SCALE * static_cast<float>(v.screenX - originX));
        v.screenY =
            originY + static_cast<int32_t>(HALO_SCALE * static_cast<float>(v.screenY - originY));
        v.depth += HALO_DEPTH_OFFSET;
    }
}

void drawWithHalo(uint32_t* framebuffer, const MeshVertex& a, const MeshVertex& b,
                  const MeshVertex& c, int32_t additive, int32_t red, int32_t green, int32_t blue,
                  int32_t offsetX, int32_t offsetY) {
    FaceCopy face{{a, b, c}};
    const MeshVertex* v = face.corner;
    offsetFace(face, offsetX, offsetY);
    drawGouraudTriangle(framebuffer, v[0], v[1], v[2], additive, red, green, blue);
    makeHalo(face, offsetX, offsetY);
    drawFlatTriangle(framebuffer, v[0], v[1], v[2], additive, HALO_GREY, HALO_GREY, HALO_GREY);
}

}  // namespace

bool isBackFacing(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0) <= 0;
}

void drawMesh(uint32_t* framebuffer, Mesh* mesh, int32_t additive, int32_t drawType, int32_t red,
              int32_t green, int32_t blue, int32_t faceSkip, int32_t offsetX, int32_t offsetY,
              float depthBoost) {
    if (framebuffer == nullptr || mesh == nullptr) return;
    projectAndLight(mesh, depthBoost);
    if (faceSkip < 1) return;  // no face would be meant; also keeps j % faceSkip defined
    for (int32_t j = 0; j < mesh->faceCount; ++j) {
        const MeshFace& face = mesh->faces[j];
        if (!faceSelected(j, faceSkip) || !faceInRange(*mesh, face)) continue;
        // The triangle routines only read the corners, so the mesh's own
        // records serve where no offset is added.
        const MeshVertex& a = mesh->vertices[face.corner[0]];
        const MeshVertex& b = mesh->vertices[face.corner[1]];
        const MeshVertex& c = mesh->vertices[face.corner[2]];
        if (faceSkip == 1 &&
            isBackFacing(a.screenX, a.screenY, b.screenX, b.screenY, c.screenX, c.screenY)) {
            continue;
        }
        switch (drawType) {
            case DRAW_FLAT:
                drawFlatTriangle(framebuffer, a, b, c, additive, red, green, blue);
                break;
            case DRAW_GOURAUD:
                drawGouraudTriangle(framebuffer, a, b, c, additive, red, green, blue);
                break;
            case DRAW_GOURAUD_HALO:
                drawWithHalo(framebuffer, a, b, c, additive, red, green, blue, offsetX, offsetY);
                break;
            default:  // unknown draw types draw nothing
                break;
        }
    }
}
