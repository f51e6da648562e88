import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// The page runs in the program's browser view (Chromium 102) from app://ui/. File names carry
// no hashes: the build packs them into the executable.
export default defineConfig({
  plugins: [svelte()],
  base: "/",
  build: {
    target: "chrome102",
    outDir: process.env.ZYRK_PAGE_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name].js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
});
