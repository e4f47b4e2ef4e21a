// Files imported as their text, as the bundler serves them with the "?raw" suffix.
declare module '*?raw' {
  const text: string;
  export default text;
}
