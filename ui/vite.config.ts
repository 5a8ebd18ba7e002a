// The page build and unit tests: React, the logo files copied under /logos/, and which files are tests.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vitest/config";
// Every logo file the pages may ask for, with where its drawing comes from: "lobe" =
// @lobehub/icons-static-svg, "simple-icons" = simple-icons, "own" = ui/logos/<name>.svg.
import logoFilesJson from "./logos/files.json" with { type: "json" };

const here = dirname(fileURLToPath(import.meta.url));
const logoFiles: Record<string, string> = logoFilesJson;


// Logos are plain files under /logos/, copied from the icon packages at build time so that
// the pages can pick them by name without bundling every mark into the script.
function logosPlugin(): Plugin {
  const lobe = join(here, "node_modules", "@lobehub", "icons-static-svg");
  const simple = join(here, "node_modules", "simple-icons");
  const sourceOf = (name: string): string => {
    const origin = logoFiles[name];
    if (origin === "own") return join(here, "logos", `${name}.svg`);
    if (origin === "simple-icons") return join(simple, "icons", `${name}.svg`);
    return join(lobe, "icons", `${name}.svg`);
  };
  return {
    name: "qn-logos",
    apply: "build",
    generateBundle() {
      for (const name of Object.keys(logoFiles)) {
        this.emitFile({ type: "asset", fileName: `logos/${name}.svg`, source: readFileSync(sourceOf(name)) });
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), logosPlugin()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
  },
});
