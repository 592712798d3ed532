<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en">
<context>
    <name>AuthDialog</name>
    <message>
        <source>Proxy Auth Description</source>
        <translation>프록시 서버가 인증을 요구합니다. 프록시 사용자 이름과 비밀번호를 입력하세요.</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
</TS>
