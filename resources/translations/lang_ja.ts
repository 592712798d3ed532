<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>AuthDialog</name>
    <message>
        <source>Proxy Auth Description</source>
        <translation>プロキシサーバーが認証を求めています。プロキシのユーザー名とパスワードを入力してください。</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
</TS>
