// Screen metrics in the host's units: twips (1/1440 inch) and twips per pixel.
#pragma once

namespace host {

double TwipsPerPixelX();  // 15 at 96 dots per inch
double TwipsPerPixelY();
int ScreenWidth();   // twips
int ScreenHeight();  // twips

// Twips to whole pixels, rounded to the nearest pixel.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);

}  // namespace host
