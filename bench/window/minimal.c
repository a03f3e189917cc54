/* bench/window/minimal.c — the least an SDL2 program does to show a picture: SDL's video,
   a window, its surface filled once and presented, then it waits for its end. The bench times
   its launch to the first picture and its memory beside the game's.
   usage: minimal [WIDTH HEIGHT] */
#include <SDL.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    int w = argc > 2 ? atoi(argv[1]) : 960, h = argc > 2 ? atoi(argv[2]) : 720;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          w, h, 0);
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : NULL;
    if (!s) return 1;
    SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 0, 0, 170));
    SDL_UpdateWindowSurface(window);
    SDL_Event e;
    while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
    }
    SDL_Quit();
    return 0;
}
