/* The true floor's text measurement: the stand-in font found through fontconfig, in its own
 * directory first and among all the font directories only when it is not there, its height
 * read with FreeType: the least that gives the program's layout its scale. Built with
 * FLOOR_FONTS_EVERYWHERE it asks all the font directories at once, as the true floor did
 * before, whose cost grows with the fonts installed. */
#pragma once

/* Ascent plus descent in pixels of family at a character height of pixelSize, or 0 when
 * the family is not installed. */
int textHeight(const char* family, int pixelSize);
