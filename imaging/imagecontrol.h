#pragma once
// ImageControl: the automation object over one DibImage.
#include <memory>

#include "imaging/dibimage.h"
#include "imaging/fax/fax_settings.h"
#include "platform/com/com.h"

// {911EB92E-8BE0-11D1-B07C-0060083CFB2D}
extern const CLSID CLSID_ImageControl;
// {911EB92D-8BE0-11D1-B07C-0060083CFB2D}
extern const IID IID_IImageControl;

class ImageControl : public com::DispatchObject {
public:
    ImageControl();
    ~ImageControl();

    // Handles of live image objects, checked before use.
    static int HandleOf(DibImage* image);
    static DibImage* ImageFromHandle(int handle);

private:
    // Replaces the image object by a fresh one.
    DibImage& NewImage();
    void DropImage();
    void AddMembers();

    std::unique_ptr<DibImage> image_;
    // The fax block; its release waits for running fax workers.
    std::shared_ptr<fax::FaxSettings> fax_ = std::make_shared<fax::FaxSettings>();
    bool matrixSet_ = false;
    int matrix_[9] = {};
};
