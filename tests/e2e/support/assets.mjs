// Local files shown in the page through their asset address, as the preview shows images.

/** The asset address of an absolute path (the path percent-encoded as one component). */
export const assetUrl = (file) => 'asset://localhost/' + encodeURIComponent(file);

/** Shows each address in an image element: its natural width, or -1 when it did not load. */
export function showImages(app, urls) {
    return app.executeAsync(async (urls, done) => {
        const show = (url) =>
            new Promise((resolve) => {
                const img = new Image();
                img.onload = () => resolve(img.naturalWidth);
                img.onerror = () => resolve(-1);
                img.src = url;
            });
        done(await Promise.all(urls.map(show)));
    }, urls);
}
